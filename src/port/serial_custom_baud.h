// Any baud rate the driver can make, beyond the fixed list of speed codes.
// Kept in a file of its own because the kernel's termios2 declarations clash
// with the C library's <termios.h>.
#pragma once

#include <cstdint>

namespace trelvani {

// Sets the input and output speed of the terminal `fd` to `baudRate` through
// termios2 and BOTHER, leaving every other setting as it is. Returns 0, or the
// error number when the driver refuses.
int SetCustomBaudRate(int fd, std::uint32_t baudRate);

}  // namespace trelvani
