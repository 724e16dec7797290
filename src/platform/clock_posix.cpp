/*
 * Reads the wall clock once for all fields, so the milliseconds belong to the same second as the
 * date and time.
 */
#include <time.h>

#include "platform/clock.h"

namespace trelvani {

LocalTime SystemClock::LocalNow() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);  // thread-safe, unlike localtime()
  // `tm` counts years from 1900 and months from 0.
  return LocalTime{local.tm_year + 1900,
                   local.tm_mon + 1,
                   local.tm_mday,
                   local.tm_hour,
                   local.tm_min,
                   local.tm_sec,
                   static_cast<int>(now.tv_nsec / 1000000)};
}

}  // namespace trelvani
