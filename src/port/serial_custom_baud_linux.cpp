// Only the kernel's own declarations here: <asm/termbits.h> defines a struct
// termios of its own, which <termios.h> must not meet.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "port/serial_custom_baud.h"

namespace trelvani {

int SetCustomBaudRate(int fd, std::uint32_t baudRate) {
  termios2 settings{};
  if (ioctl(fd, TCGETS2, &settings) != 0) return errno;
  // BOTHER in both speed fields: the input speed follows the output speed.
  settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = baudRate;
  settings.c_ospeed = baudRate;
  if (ioctl(fd, TCSETS2, &settings) != 0) return errno;
  return 0;
}

}  // namespace trelvani
