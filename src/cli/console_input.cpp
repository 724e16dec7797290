#include "cli/console_input.h"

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

bool ConsoleInput::Take(State& state, std::string_view bytes, bool ended) {
  std::lock_guard lock(state.mutex);
  const std::size_t linesBefore = state.lines.size();
  for (const char byte : bytes) {
    if (byte != '\n') {
      state.partial.push_back(byte);
      continue;
    }
    if (!state.partial.empty() && state.partial.back() == '\r') state.partial.pop_back();
    state.lines.push_back(std::exchange(state.partial, {}));
  }
  if (ended && !state.partial.empty()) state.lines.push_back(std::exchange(state.partial, {}));
  return state.lines.size() > linesBefore;
}

void ConsoleInput::Tell(State& state, const std::function<void()>& arrived) {
  std::lock_guard lock(state.mutex);
  if (!state.stopped) arrived();
}

void ConsoleInput::StopTelling() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
}

}  // namespace trelvani
