// The terminal requests of the serial device, straight through to the system.
#include <sys/ioctl.h>

#include "port/serial_linux.h"

namespace trelvani {
namespace {

class SystemCalls final : public TerminalCalls {
 public:
  int GetModemLines(int fd, int& lines) override { return ioctl(fd, TIOCMGET, &lines); }
  int RaiseModemLines(int fd, int lines) override { return ioctl(fd, TIOCMBIS, &lines); }
  int DropModemLines(int fd, int lines) override { return ioctl(fd, TIOCMBIC, &lines); }
  int StartBreak(int fd) override { return ioctl(fd, TIOCSBRK); }
  int StopBreak(int fd) override { return ioctl(fd, TIOCCBRK); }
  int GetCounters(int fd, serial_icounter_struct& counters) override { return ioctl(fd, TIOCGICOUNT, &counters); }
};

}  // namespace

TerminalCalls& SystemTerminalCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace trelvani
