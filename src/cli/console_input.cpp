/*
 * Splits chunks of stdin into lines and hands them from the reading thread to the run's thread
 * under one mutex. Take feeds each byte through TakeByte, and finished lines reach the queue
 * through KeepLine. TakeLines empties it and wakes a reader paused in AwaitRoom; both keep
 * heldBytes equal to the queued text.
 */
#include "cli/console_input.h"

#include <cstring>
#include <utility>

namespace trelvani {

std::vector<ConsoleLine> ConsoleInput::TakeLines(std::size_t most) {
  std::vector<ConsoleLine> taken;
  {
    std::lock_guard lock(state_->mutex);
    std::size_t bytes = 0;
    // Tested before a line is added, so the last one may overshoot: with `most` 10 and three lines
    // of 6 bytes, two are taken.
    while (!state_->lines.empty() && bytes < most) {
      bytes += state_->lines.front().text.size();
      state_->heldBytes -= state_->lines.front().text.size();
      taken.push_back(std::move(state_->lines.front()));
      state_->lines.pop_front();
    }
  }
  if (!taken.empty()) state_->taken.notify_all();
  return taken;
}

std::string ConsoleInput::TakeFailure() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->failure, {});
}

bool ConsoleInput::AwaitRoom(State& state) {
  std::unique_lock lock(state.mutex);
  state.taken.wait(lock, [&state] { return state.stopped || state.heldBytes < kMostConsoleBytesHeld; });
  return !state.stopped;
}

void ConsoleInput::KeepLine(State& state, ConsoleLine line) {
  state.heldBytes += line.text.size();
  state.lines.push_back(std::move(line));
}

void ConsoleInput::EndLine(State& state) {
  if (!state.partial.empty() && state.partial.back() == '\r') state.partial.pop_back();
  // A line found too long as it grew was kept as such then.
  if (!state.partialTooLong) {
    // `partial` can hold 65537 bytes here: if the last was a CR, 65536 remain and the line is
    // kept; otherwise it is too long.
    const bool tooLong = state.partial.size() > kLongestConsoleLine;
    KeepLine(state, {tooLong ? std::string() : std::move(state.partial), tooLong});
  }
  state.partial.clear();
  state.partialTooLong = false;
}

void ConsoleInput::TakeByte(State& state, char byte) {
  if (byte == '\n') {
    EndLine(state);
    return;
  }
  if (state.partialTooLong) return;
  state.partial.push_back(byte);
  // One byte to spare for the CR a line feed may still drop. Told at once,
  // for a line that may never end (cat /dev/zero).
  if (state.partial.size() > kLongestConsoleLine + 1) {
    state.partialTooLong = true;
    // The swap gives the buffer's memory back, which clear() need not do.
    std::string().swap(state.partial);
    KeepLine(state, {std::string(), true});
  }
}

// Holds the mutex throughout, so `arrived` must not call TakeLines or TakeFailure itself: the
// mutex is not recursive.
bool ConsoleInput::Take(State& state, const char* buffer, long long got, int error,
                        const std::function<void()>& arrived) {
  std::lock_guard lock(state.mutex);
  if (got < 0) state.failure = std::strerror(error);
  const bool ended = got <= 0;
  const std::size_t linesBefore = state.lines.size();
  for (const char byte : std::string_view(buffer, ended ? 0 : static_cast<std::size_t>(got))) TakeByte(state, byte);
  if (ended && (!state.partial.empty() || state.partialTooLong)) EndLine(state);
  // Under the lock, so that the object cannot go meanwhile.
  if ((ended || state.lines.size() > linesBefore) && !state.stopped) arrived();
  return ended;
}

void ConsoleInput::StopTelling() {
  {
    std::lock_guard lock(state_->mutex);
    // Set under the mutex, so that AwaitRoom cannot miss it between its test and its sleep.
    state_->stopped = true;
  }
  state_->taken.notify_all();
}

}  // namespace trelvani
