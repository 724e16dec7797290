#include "cli/console_input.h"

#include <cstring>
#include <utility>

namespace trelvani {

std::vector<std::string> ConsoleInput::TakeLines() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->lines, {});
}

std::string ConsoleInput::TakeFailure() {
  std::lock_guard lock(state_->mutex);
  return std::exchange(state_->failure, {});
}

bool ConsoleInput::Take(State& state, const char* buffer, long long got, int error,
                        const std::function<void()>& arrived) {
  std::lock_guard lock(state.mutex);
  if (got < 0) state.failure = std::strerror(error);
  const bool ended = got <= 0;
  const std::size_t linesBefore = state.lines.size();
  for (const char byte : std::string_view(buffer, ended ? 0 : static_cast<std::size_t>(got))) {
    if (byte != '\n') {
      state.partial.push_back(byte);
      continue;
    }
    if (!state.partial.empty() && state.partial.back() == '\r') state.partial.pop_back();
    state.lines.push_back(std::exchange(state.partial, {}));
  }
  if (ended && !state.partial.empty()) state.lines.push_back(std::exchange(state.partial, {}));
  // Under the lock, so that the object cannot go meanwhile.
  if ((ended || state.lines.size() > linesBefore) && !state.stopped) arrived();
  return ended;
}

void ConsoleInput::StopTelling() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
}

}  // namespace trelvani
