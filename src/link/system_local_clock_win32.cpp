/*
 * Takes the date and time from the C runtime in whole seconds, and the millisecond of the day from
 * the Windows API.
 */
#include <time.h>
#include <windows.h>

#include "link/system_local_clock.h"

namespace trelvani {

LocalTime SystemLocalClock::Now() const {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_s(&local, &now);  // thread-safe, unlike localtime()
  // A `tm_year` of 124 and a `tm_mon` of 0 give January 2024.
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::int64_t LocalMillisecondOfDay() {
  SYSTEMTIME local{};
  GetLocalTime(&local);  // with milliseconds, which time() has not
  const std::int64_t seconds = (std::int64_t{local.wHour} * 60 + local.wMinute) * 60 + local.wSecond;
  // One reading supplies all the fields: 00:01:02.345 gives 62345.
  return seconds * 1000 + local.wMilliseconds;
}

}  // namespace trelvani
