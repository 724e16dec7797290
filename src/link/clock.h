// The worker's sense of time: a steady millisecond count that never wraps in
// practice (64 bits) and never goes back, behind an interface so that worker
// tests run on a clock they set.
#pragma once

#include <chrono>
#include <cstdint>

namespace trelvani {

class MillisecondClock {
 public:
  virtual ~MillisecondClock() = default;
  // Milliseconds since an arbitrary fixed point. Any thread.
  virtual std::uint64_t NowMs() const = 0;
};

class SteadyMillisecondClock : public MillisecondClock {
 public:
  std::uint64_t NowMs() const override {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
  }
};

}  // namespace trelvani
