// The local wall clock that LOG texts print, and the monitor's times start from.
#pragma once

#include <cstdint>

#include "engine/log_text.h"

namespace trelvani {

class SystemLocalClock : public LocalClock {
 public:
  // The current local time, in the time zone of the process. Any thread.
  LocalTime Now() const override;
};

// The local time of day now, in milliseconds since midnight. Any thread.
std::int64_t LocalMillisecondOfDay();

}  // namespace trelvani
