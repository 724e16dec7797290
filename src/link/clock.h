// The worker's sense of time: a steady millisecond count that never wraps in
// practice (64 bits) and never goes back, behind an interface so that worker
// tests run on a clock they set.
#pragma once

#include <chrono>
#include <cstdint>

#include "channel/byte_times.h"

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

// The time of day the monitor's lines show: the steady clock's milliseconds
// counted on from one reading of the local wall clock, taken when it is
// made. So the times never go back, nor jump, when the wall clock is set
// during a run; they follow the local time of day as it was at the start.
class MonitorTimeClock final : public ByteTimeSource {
 public:
  // `localMsOfDay`: the local time of day, in milliseconds since midnight,
  // at the moment `steady` (not owned; it must outlive this clock) reads now.
  MonitorTimeClock(const MillisecondClock& steady, std::int64_t localMsOfDay)
      : steady_(steady), startSteadyMs_(steady.NowMs()), startLocalMs_(localMsOfDay) {}
  std::int64_t NowMs() const override {
    return startLocalMs_ + static_cast<std::int64_t>(steady_.NowMs() - startSteadyMs_);
  }

 private:
  const MillisecondClock& steady_;
  const std::uint64_t startSteadyMs_;
  const std::int64_t startLocalMs_;
};

}  // namespace trelvani
