// The outcome of an operation on a device, as the few kinds the program tells
// apart. Each platform maps its own error numbers onto it in one place
// (system_error_posix.h, system_error_win32.h) and keeps the system's text
// for the user.
#pragma once

namespace trelvani {

enum class DeviceStatus {
  kOk = 0,
  kNotFound,          // no such device, or no server listening at the address
  kPermissionDenied,  // the user may not open the device
  kBusy,              // another program has the device open
  kRefused,           // the device refuses the line settings; it keeps its own
  kNotSerial,         // the name is not a serial device
  kTimedOut,          // a write or a connection did not finish within its time-out
  kAbandoned,         // a write was given up because the program is stopping
  kGone,              // the device hung up or vanished (a USB adapter unplugged)
  kFailed,            // any other system error
};

}  // namespace trelvani
