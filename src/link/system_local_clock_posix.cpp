/*
 * Reads the system's real-time clock and converts it to local time, as a date or as a millisecond
 * of the day.
 */
#include <time.h>

#include "link/system_local_clock.h"

namespace trelvani {

LocalTime SystemLocalClock::Now() const {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);  // thread-safe, unlike localtime()
  // `tm_year` counts from 1900 and `tm_mon` from 0.
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::int64_t LocalMillisecondOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  // 13:05:09 gives (13 * 60 + 5) * 60 + 9 = 47109 seconds.
  const std::int64_t seconds = (std::int64_t{local.tm_hour} * 60 + local.tm_min) * 60 + local.tm_sec;
  return seconds * 1000 + now.tv_nsec / 1000000;
}

}  // namespace trelvani
