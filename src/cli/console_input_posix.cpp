// POSIX: stdin is waited for with a wait the destructor cancels, so a read
// never blocks the end of the run, whatever stdin is (a terminal, a pipe
// nobody writes to, a file).
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "cli/console_input.h"
#include "platform/interruptible_wait.h"

namespace trelvani {
namespace {

// Only how long one wait lasts before it is made again; a stop ends it at once.
constexpr auto kLongestWait = std::chrono::seconds(1);

}  // namespace

struct ConsoleInput::Platform {
  InterruptibleWait wait;
};

ConsoleInput::ConsoleInput(std::function<void()> arrived) : state_(std::make_shared<State>()) {
  std::optional<InterruptibleWait> wait = InterruptibleWait::Create();
  if (!wait) throw std::system_error(errno, std::generic_category(), "stdin cannot be waited for");
  platform_ = std::make_shared<Platform>(Platform{std::move(*wait)});
  reader_ = std::thread(
      [state = state_, platform = platform_, arrived = std::move(arrived)] { Read(*platform, *state, arrived); });
}

ConsoleInput::~ConsoleInput() {
  platform_->wait.Cancel();
  StopTelling();
  reader_.join();
}

void ConsoleInput::Read(Platform& platform, State& state, const std::function<void()>& arrived) {
  char buffer[4096];
  while (!platform.wait.Cancelled()) {
    if (!AwaitRoom(state)) return;
    if (!platform.wait.Wait(STDIN_FILENO, WaitFor::kReadable, kLongestWait)) continue;
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (Take(state, buffer, got, errno, arrived)) return;
  }
}

}  // namespace trelvani
