// Waiting in tests for something that sends no signal of its own: a line in a
// program's output file, a setting reaching a terminal. The condition is
// looked at every few milliseconds, so the wait ends as soon as it holds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace trelvani::testing {

// Waits until `done` holds, at most `limit`; false when it never did.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto giveUpAt = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= giveUpAt) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace trelvani::testing
