#include "platform/system_error_win32.h"

namespace trelvani {

DeviceStatus StatusFromWin32Error(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return DeviceStatus::kOk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case WSAECONNREFUSED:  // nothing listens at the address
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
      return DeviceStatus::kNotFound;
    case WSAEACCES:
      return DeviceStatus::kPermissionDenied;
    case ERROR_ACCESS_DENIED:  // what a COM port another program holds answers
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return DeviceStatus::kBusy;
    case ERROR_INVALID_PARAMETER:
      return DeviceStatus::kRefused;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return DeviceStatus::kNotSerial;
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
    case WSAETIMEDOUT:
      return DeviceStatus::kTimedOut;
    case ERROR_BROKEN_PIPE:
    case ERROR_NOT_READY:
    case ERROR_OPERATION_ABORTED:  // the driver's own end of I/O: the device went away
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case WSAECONNRESET:  // the peer is gone: reset, aborted, or our side shut
    case WSAECONNABORTED:
    case WSAENETRESET:
    case WSAESHUTDOWN:
      return DeviceStatus::kGone;
    default:
      return DeviceStatus::kFailed;
  }
}

}  // namespace trelvani
