// The one place where Win32 error codes (GetLastError, and WSAGetLastError,
// whose codes are Win32 codes too) become device statuses; SystemErrorText
// (wide_text_win32.h) gives the system's text for both.
#pragma once

#include <windows.h>

#include "platform/device_status.h"

namespace trelvani {

// ERROR_SUCCESS is kOk; a missing file, path, name or unit, a refused
// connection and a host name that does not resolve kNotFound; a socket's
// access denied kPermissionDenied; a file's access denied (what a COM port
// another program holds answers), sharing violation and busy kBusy; an
// invalid parameter kRefused; an invalid function or one not supported
// kNotSerial; the time-outs, a connection's too, kTimedOut; a broken pipe, a
// device not ready, removed or disconnected, an aborted operation and a
// connection reset, aborted or shut down kGone; any other kFailed.
DeviceStatus StatusFromWin32Error(DWORD error);

}  // namespace trelvani
