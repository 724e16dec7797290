#include <time.h>

#include "link/system_local_clock.h"

namespace trelvani {

LocalTime SystemLocalClock::Now() const {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_s(&local, &now);  // thread-safe, unlike localtime()
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace trelvani
