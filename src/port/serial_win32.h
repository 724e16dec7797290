// The Windows side of the serial port: how port names map to device paths,
// how a failed open is explained, and the few Win32 calls
// the device makes, behind an interface so that tests can play a device's
// failures without one.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/system_error_win32.h"
#include "port/dcb.h"
#include "port/serial_device.h"

namespace trelvani {

// The device path for a port name: "COMn" (any letter case, any number) is
// \\.\COMn, a name that starts with "\\" is taken as it is, any other name is
// looked for among the devices (\\.\name). An empty name has no device: L"".
std::wstring DevicePathForPortName(std::string_view name);

// The reason shown beside "cannot open" for the error `error` of opening
// `name`: the system's own text, and for a busy port that another program
// has it open.
std::string OpenFailureReason(DWORD error, std::string_view name);

// Sets the speed, character size, parity, stop bits, flow control and the
// XON/XOFF characters of `state` from `dcb` (checked with IsAcceptedDcb), and
// makes the line raw: binary, no parity replacement, no NUL stripping, no end
// of I/O on errors, so that every byte passes unchanged.
void ApplyLineSettings(DCB& state, const Dcb& dcb);

// The Win32 calls of the serial device. Each returns as its Win32 function
// does, with the error for GetLastError set on failure.
class CommCalls {
 public:
  virtual ~CommCalls() = default;
  // CreateFileW for reading and writing, shared with nobody, with overlapped I/O.
  virtual HANDLE Open(const std::wstring& path) = 0;
  virtual BOOL Close(HANDLE device) = 0;
  virtual BOOL GetState(HANDLE device, DCB& state) = 0;
  virtual BOOL SetState(HANDLE device, DCB& state) = 0;
  virtual BOOL GetTimeouts(HANDLE device, COMMTIMEOUTS& timeouts) = 0;
  virtual BOOL SetTimeouts(HANDLE device, COMMTIMEOUTS& timeouts) = 0;
  virtual BOOL Purge(HANDLE device, DWORD what) = 0;
  virtual BOOL ClearErrors(HANDLE device, DWORD& errors, COMSTAT& status) = 0;
  virtual BOOL GetModemStatus(HANDLE device, DWORD& lines) = 0;
  virtual BOOL Escape(HANDLE device, DWORD function) = 0;
  virtual BOOL Read(HANDLE device, void* buffer, DWORD size, OVERLAPPED& overlapped) = 0;
  virtual BOOL Write(HANDLE device, const void* bytes, DWORD size, OVERLAPPED& overlapped) = 0;
  virtual BOOL GetResult(HANDLE device, OVERLAPPED& overlapped, DWORD& count, BOOL wait) = 0;
  virtual BOOL Cancel(HANDLE device, OVERLAPPED* overlapped) = 0;
  // SetCommMask and WaitCommEvent: the events a wait ends at, and the wait.
  virtual BOOL SetEventMask(HANDLE device, DWORD events) = 0;
  virtual BOOL WaitEvent(HANDLE device, DWORD& events, OVERLAPPED& overlapped) = 0;
};

// The system's own calls. The object holds no state.
CommCalls& SystemCommCalls();

// OpenSerialDevice over `calls`, which must outlive the device.
OpenedDevice OpenSerialDeviceWith(CommCalls& calls, std::string_view name);

}  // namespace trelvani
