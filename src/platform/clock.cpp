/*
 * Supplies a steady millisecond count and, from it, a time of day that starts at one wall clock
 * reading and then advances with the steady count alone.
 */
#include "platform/clock.h"

#include <chrono>

namespace trelvani {

std::uint64_t SystemClock::NowMs() const {
  const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

namespace {

std::int64_t MillisecondOfDay(const LocalTime& time) {
  const std::int64_t seconds = (std::int64_t{time.hour} * 60 + time.minute) * 60 + time.second;
  return seconds * 1000 + time.millisecond;
}

}  // namespace

MonitorTimeClock::MonitorTimeClock(const Clock& clock)
    : clock_(clock), startSteadyMs_(clock.NowMs()), startLocalMs_(MillisecondOfDay(clock.LocalNow())) {}

std::int64_t MonitorTimeClock::NowMs() const {
  // Started at 86399000 (23:59:59), it gives 86401000 two seconds later, past a full day.
  return startLocalMs_ + static_cast<std::int64_t>(clock_.NowMs() - startSteadyMs_);
}

}  // namespace trelvani
