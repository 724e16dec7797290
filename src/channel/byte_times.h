// When the bytes the monitor shows passed: a clock the channel reads as a run
// of received or sent bytes (or a LOG text) enters it, on the thread that
// read or wrote them, so that the time travels with the bytes to the monitor
// and says when they arrived, not when the user-interface thread got round
// to them.
#pragma once

#include <cstdint>
#include <limits>

namespace trelvani {

class ByteTimeSource {
 public:
  virtual ~ByteTimeSource() = default;
  // The local time of day now, in milliseconds since the midnight before the
  // source began (it goes on past 24 hours rather than back to 0); never
  // goes back. Any thread.
  virtual std::int64_t NowMs() const = 0;
};

// The time of bytes that were handed over without one (no source was set).
inline constexpr std::int64_t kNoByteTime = std::numeric_limits<std::int64_t>::min();

}  // namespace trelvani
