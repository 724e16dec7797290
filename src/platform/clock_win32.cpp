#include <windows.h>

#include "platform/clock.h"

namespace trelvani {

LocalTime SystemClock::LocalNow() const {
  SYSTEMTIME local{};
  GetLocalTime(&local);  // with milliseconds, which time() has not
  return LocalTime{local.wYear,   local.wMonth,  local.wDay,         local.wHour,
                   local.wMinute, local.wSecond, local.wMilliseconds};
}

}  // namespace trelvani
