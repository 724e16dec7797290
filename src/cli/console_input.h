// The lines of `trelvani-cli run --console`: what a user types, a pipe or a
// file gives on stdin, read by a thread of its own, so that a stdin nobody
// writes to never holds up the run. The thread splits what it reads into
// lines (a line feed ends one, and a CR before it is dropped), keeps them for
// the run's thread and wakes it. The end of stdin only ends the reading: a
// last line without a line feed counts, and the run goes on.
//
// Memory is bounded whatever stdin gives: a line longer than
// kLongestConsoleLine is not kept (only the fact that it was too long), and
// reading pauses while the lines not yet taken hold kMostConsoleBytesHeld
// bytes, so that a producer faster than the port is held back as a full pipe
// holds back any writer.
//
// Threads: the run's thread makes, asks and destroys it; the reading thread
// calls `arrived` only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trelvani {

// The longest console line sent; a longer one is refused whole.
inline constexpr std::size_t kLongestConsoleLine = std::size_t{64} << 10;
// Reading stdin pauses while the lines read and not yet taken hold this many bytes.
inline constexpr std::size_t kMostConsoleBytesHeld = std::size_t{64} << 10;

struct ConsoleLine {
  std::string text;      // without its line end; empty when too long
  bool tooLong = false;  // longer than kLongestConsoleLine: none of it was kept (told as soon as it was)
};

class ConsoleInput {
 public:
  // Starts reading stdin; `arrived` is called on the reading thread after
  // each read that finished a line, and at the end of stdin.
  explicit ConsoleInput(std::function<void()> arrived);
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  // Stops reading; a read under way is cut short.
  ~ConsoleInput();

  // The lines finished since the last call, in order, as many as begin
  // within `most` bytes of text (so at least one when `most` is not 0 and a
  // line waits); the others wait for the next call. Taking them makes room
  // for reading on.
  std::vector<ConsoleLine> TakeLines(std::size_t most);
  // Why reading stopped before the end of stdin (the system's text), once;
  // "" otherwise.
  std::string TakeFailure();

 private:
  // Shared with the reading thread, which may outlive the object where a
  // read cannot be cut short.
  struct State {
    std::mutex mutex;
    std::condition_variable taken;  // lines were taken, or the object is going
    std::deque<ConsoleLine> lines;
    std::size_t heldBytes = 0;  // the text of `lines`
    std::string partial;        // the line still being read
    bool partialTooLong = false;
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
  // Waits while the lines not taken hold kMostConsoleBytesHeld bytes or more;
  // false once the object is going.
  static bool AwaitRoom(State& state);
  // Adds the byte to the line being read, or ends the line at a line feed.
  static void TakeByte(State& state, char byte);
  static void EndLine(State& state);
  static void KeepLine(State& state, ConsoleLine line);
  // From now on the reading thread calls nothing and waits for no room.
  void StopTelling();

  std::shared_ptr<State> state_;
  std::shared_ptr<Platform> platform_;
  std::thread reader_;
};

}  // namespace trelvani
