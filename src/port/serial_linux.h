// The POSIX side of the serial port: how port names map to device files and
// how a failed open is explained. Used by serial_linux.cpp and its tests.
#pragma once

#include <linux/serial.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "port/dcb.h"
#include "port/port_list.h"
#include "port/serial_device.h"

namespace trelvani {

// The device file for a port name: a name starting with "/" is the path
// itself; "COMn" (any letter case, n from 1 without leading zeros) is
// /dev/ttyS<n-1>; any other name is looked for under /dev ("ttyUSB0",
// "serial/by-id/..."). An empty name has no device: "".
std::string DevicePathForPortName(std::string_view name);

// The reason shown beside "cannot open" for the error number `error` of
// opening `path`: the system's own text, and for a permission error how to
// join the group that owns the device (the command, and logging in again);
// for a busy device, that another program has it open.
std::string OpenFailureReason(int error, const std::string& path);

// Puts `settings` into raw mode: no echo, no line editing, no CR/LF or other
// translation, no signals, breaks and bad bytes passed on as they come (the
// line-error counters report them), the modem status line DCD ignored, and
// reads that return at once with whatever is waiting.
void MakeRaw(termios& settings);

// Sets the character size, parity, stop bits and flow control of `settings`
// from `dcb` (checked with IsAcceptedDcb); leaves the speed alone. 1.5 and 2
// stop bits are both CSTOPB: a UART sends 1.5 of them after 5-bit characters.
// DSR/DTR handshaking has no counterpart here and is left out.
void ApplyLineSettings(termios& settings, const Dcb& dcb);

// The terminal requests of the serial device for its modem lines, breaks and
// error counters, behind an interface so that tests can play a device that
// has them over a pseudo-terminal, which has none. Each returns as ioctl
// does: 0, or -1 with errno set.
class TerminalCalls {
 public:
  virtual ~TerminalCalls() = default;
  virtual int GetModemLines(int fd, int& lines) = 0;                      // TIOCMGET
  virtual int RaiseModemLines(int fd, int lines) = 0;                     // TIOCMBIS
  virtual int DropModemLines(int fd, int lines) = 0;                      // TIOCMBIC
  virtual int StartBreak(int fd) = 0;                                     // TIOCSBRK
  virtual int StopBreak(int fd) = 0;                                      // TIOCCBRK
  virtual int GetCounters(int fd, serial_icounter_struct& counters) = 0;  // TIOCGICOUNT
  // Sleeps until one of the input lines in `lines` changes (TIOCMIWAIT), on
  // a thread of its own; -1 with EINTR once EndLineWait has been called for
  // that thread (or another signal came).
  virtual int WaitForLineChange(int fd, int lines) = 0;
  // Any thread: ends the WaitForLineChange `waiter` is in, if it is in one.
  virtual void EndLineWait(std::thread& waiter) = 0;
};

// The system's own requests. The object holds no state.
TerminalCalls& SystemTerminalCalls();

// OpenSerialDevice over `calls`, which must outlive the device.
OpenedDevice OpenSerialDeviceWith(TerminalCalls& calls, std::string_view name);

// The serial ports under the device folder `devices` ("/dev") with the tty
// class folder `ttyClass` ("/sys/class/tty"): see ListSerialPorts.
std::vector<SerialPortEntry> ListSerialPortsIn(const std::filesystem::path& devices,
                                               const std::filesystem::path& ttyClass);

}  // namespace trelvani
