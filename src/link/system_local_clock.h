// The local wall clock that LOG texts print.
#pragma once

#include "engine/log_text.h"

namespace trelvani {

class SystemLocalClock : public LocalClock {
 public:
  // The current local time, in the time zone of the process. Any thread.
  LocalTime Now() const override;
};

}  // namespace trelvani
