// When the bytes the monitor shows passed: the channel reads the monitor's
// clock (MonitorTimeClock) as a run of received or sent bytes (or a LOG text)
// enters it, on the thread that read or wrote them, so that the time travels
// with the bytes to the monitor and says when they arrived, not when the
// user-interface thread got round to them.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/clock.h"

namespace trelvani {

// The time of bytes that were handed over without one (no clock was set).
inline constexpr std::int64_t kNoByteTime = std::numeric_limits<std::int64_t>::min();

}  // namespace trelvani
