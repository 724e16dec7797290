// Windows: stdin is read through the C library. A read that waits for a
// console or a pipe cannot be cut short here, so the reading thread is left
// to end with the process; what it shares is kept alive for it.
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "cli/console_input.h"

namespace trelvani {

struct ConsoleInput::Platform {};

ConsoleInput::ConsoleInput(std::function<void()> arrived)
    : state_(std::make_shared<State>()), platform_(std::make_shared<Platform>()) {
  _setmode(0, _O_BINARY);
  reader_ = std::thread(
      [state = state_, platform = platform_, arrived = std::move(arrived)] { Read(*platform, *state, arrived); });
}

ConsoleInput::~ConsoleInput() {
  StopTelling();
  reader_.detach();
}

void ConsoleInput::Read(Platform&, State& state, const std::function<void()>& arrived) {
  char buffer[4096];
  while (AwaitRoom(state)) {
    const int got = _read(0, buffer, sizeof buffer);
    if (Take(state, buffer, got, errno, arrived)) return;
  }
}

}  // namespace trelvani
