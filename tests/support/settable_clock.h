// A clock for tests: shows the steady count and the local time the test
// sets, and counts how often the local time is read.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace trelvani::testing {

class SettableClock final : public Clock {
 public:
  explicit SettableClock(LocalTime now = LocalTime{2024, 1, 1, 0, 0, 0}) : now_(now) {}

  void Set(LocalTime now) { now_ = now; }
  std::uint64_t NowMs() const override { return steadyMs.load(); }
  LocalTime LocalNow() const override {
    ++reads_;
    return now_;
  }
  int reads() const { return reads_; }

  // The steady count; any thread may set it.
  std::atomic<std::uint64_t> steadyMs{0};

 private:
  LocalTime now_;
  mutable std::atomic<int> reads_{0};
};

}  // namespace trelvani::testing
