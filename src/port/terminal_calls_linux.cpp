// The terminal requests of the serial device, straight through to the system.
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

#include "port/serial_linux.h"

namespace trelvani {
namespace {

void IgnoreLineWaitSignal(int) {}

// TIOCMIWAIT sleeps until a line changes, and nothing but a signal ends it
// early. A watch is ended with the first real-time signal left to
// programs, whose handler does nothing and is installed without SA_RESTART,
// so that the request returns EINTR. A signal's handler belongs to the
// whole process: it is installed once, the first time a watch begins.
int LineWaitSignal() {
  static const int chosen = [] {
    struct sigaction action {};
    action.sa_handler = IgnoreLineWaitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGRTMIN, &action, nullptr);
    return SIGRTMIN;
  }();
  return chosen;
}

class SystemCalls final : public TerminalCalls {
 public:
  int GetModemLines(int fd, int& lines) override { return ioctl(fd, TIOCMGET, &lines); }
  int RaiseModemLines(int fd, int lines) override { return ioctl(fd, TIOCMBIS, &lines); }
  int DropModemLines(int fd, int lines) override { return ioctl(fd, TIOCMBIC, &lines); }
  int StartBreak(int fd) override { return ioctl(fd, TIOCSBRK); }
  int StopBreak(int fd) override { return ioctl(fd, TIOCCBRK); }
  int GetCounters(int fd, serial_icounter_struct& counters) override { return ioctl(fd, TIOCGICOUNT, &counters); }
  // The thread may have been made with every signal blocked (the runner
  // takes its stop signals that way): the one that ends the wait must come
  // through.
  int WaitForLineChange(int fd, int lines) override {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, LineWaitSignal());
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    return ioctl(fd, TIOCMIWAIT, lines);
  }
  void EndLineWait(std::thread& waiter) override { pthread_kill(waiter.native_handle(), LineWaitSignal()); }
};

}  // namespace

TerminalCalls& SystemTerminalCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace trelvani
