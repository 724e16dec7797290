// The one place where POSIX error numbers become device statuses, and the
// system's own text for them, which the user is shown beside ours.
#pragma once

#include <string>

#include "platform/device_status.h"

namespace trelvani {

// ENOENT, ENODEV, ENXIO and ECONNREFUSED are kNotFound; EACCES, EPERM and
// EROFS kPermissionDenied; EBUSY and EWOULDBLOCK (a lock another program
// holds) kBusy; EINVAL kRefused; ENOTTY kNotSerial; ETIMEDOUT kTimedOut; EIO
// and EPIPE kGone; any other kFailed.
DeviceStatus StatusFromErrno(int error);

// The system's text for `error` ("No such file or directory"). Any thread.
std::string SystemText(int error);

}  // namespace trelvani
