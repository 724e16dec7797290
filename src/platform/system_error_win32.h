// The one place where Win32 error codes (GetLastError) become device
// statuses; SystemErrorText (wide_text_win32.h) gives the system's text.
#pragma once

#include <windows.h>

#include "platform/device_status.h"

namespace trelvani {

// ERROR_SUCCESS is kOk; a missing file, path, name or unit kNotFound; access
// denied (what a COM port another program holds answers), sharing violation
// and busy kBusy; an invalid parameter kRefused; an invalid function or one
// not supported kNotSerial; the time-outs kTimedOut; a broken pipe, a device
// not ready, removed or disconnected, and an aborted operation kGone; any
// other kFailed.
DeviceStatus StatusFromWin32Error(DWORD error);

}  // namespace trelvani
