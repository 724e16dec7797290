#include "platform/system_error_posix.h"

#include <cerrno>
#include <cstring>

namespace trelvani {

DeviceStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ECONNREFUSED:  // nothing listens at the address
      return DeviceStatus::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return DeviceStatus::kPermissionDenied;
    case EBUSY:
    case EWOULDBLOCK:  // the lock another program holds on the device
      return DeviceStatus::kBusy;
    case EINVAL:
      return DeviceStatus::kRefused;
    case ENOTTY:
      return DeviceStatus::kNotSerial;
    case ETIMEDOUT:
      return DeviceStatus::kTimedOut;
    case EIO:
    case EPIPE:
      return DeviceStatus::kGone;
    default:
      return DeviceStatus::kFailed;
  }
}

std::string SystemText(int error) {
  // strerror_r's GNU form may return a static text instead of filling the
  // buffer; strerror itself is not safe on two threads at once.
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace trelvani
