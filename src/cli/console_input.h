// The lines of `trelvani-cli run --console`: what a user types, a pipe or a
// file gives on stdin, read by a thread of its own, so that a stdin nobody
// writes to never holds up the run. The thread splits what it reads into
// lines (a line feed ends one, and a CR before it is dropped), keeps them for
// the run's thread and wakes it. The end of stdin only ends the reading: a
// last line without a line feed counts, and the run goes on.
//
// Threads: the run's thread makes, asks and destroys it; the reading thread
// calls `arrived` only.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trelvani {

class ConsoleInput {
 public:
  // Starts reading stdin; `arrived` is called on the reading thread after
  // each read that finished a line, and at the end of stdin.
  explicit ConsoleInput(std::function<void()> arrived);
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  // Stops reading; a read under way is cut short.
  ~ConsoleInput();

  // The lines finished since the last call, in order, without their line ends.
  std::vector<std::string> TakeLines();
  // Why reading stopped before the end of stdin (the system's text), once;
  // "" otherwise.
  std::string TakeFailure();

 private:
  // Shared with the reading thread, which may outlive the object where a
  // read cannot be cut short.
  struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::string partial;  // the line still being read
    std::string failure;
    bool stopped = false;  // the object is gone: `arrived` must not be called any more
  };
  struct Platform;  // the platform's way to wait for stdin and to stop waiting

  // The reading thread: reads until the end of stdin, a failure or a stop.
  static void Read(Platform& platform, State& state, const std::function<void()>& arrived);
  // Takes what one read of stdin gave: `got` bytes of `buffer`, 0 at the end
  // of stdin, or less when the read failed with the system's `error`; calls
  // `arrived` when that finished a line or ended the reading, unless the
  // object is gone. True when the reading ends.
  static bool Take(State& state, const char* buffer, long long got, int error, const std::function<void()>& arrived);
  // From now on the reading thread calls nothing.
  void StopTelling();

  std::shared_ptr<State> state_;
  std::shared_ptr<Platform> platform_;
  std::thread reader_;
};

}  // namespace trelvani
