// A local clock for tests: shows the time the test sets and counts how often
// it is read.
#pragma once

#include <atomic>

#include "engine/log_text.h"

namespace trelvani::testing {

class SettableClock : public LocalClock {
 public:
  explicit SettableClock(LocalTime now = LocalTime{2024, 1, 1, 0, 0, 0}) : now_(now) {}

  void Set(LocalTime now) { now_ = now; }
  LocalTime Now() const override {
    ++reads_;
    return now_;
  }
  int reads() const { return reads_; }

 private:
  LocalTime now_;
  mutable std::atomic<int> reads_{0};
};

}  // namespace trelvani::testing
