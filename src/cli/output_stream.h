// One standard stream or output file of `trelvani-cli run`, written by a
// thread of its own: a reader that is slow or stalled (a pipe nobody reads, a
// stalled CI log collector, a FIFO given as --mon) never holds up the run, so
// reading the port, the log file, the time-out and the stop signals go on at
// full speed whatever it does.
//
// What the run puts is queued, in whole lines, up to a bound; the lines that
// find no room are skipped whole and counted (or, for a stream of bytes that
// are no lines, the bytes beyond the bound), and the thread writes the queue
// as fast as the reader takes it. A reader that goes away (EPIPE) or a write
// that fails (a full device) ends the writing: what is put from then on is
// dropped, and the run asks ReaderGone() and Failure() for its exit status.
//
// Threads: everything but the writing runs on the run's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cli/standard_streams.h"

namespace trelvani {

class OutputStream {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{64} << 20;

  // Whether the stream closes its descriptor when the writing ends.
  enum class Descriptor { kBorrowed, kOwned };

  // Writes to a standard stream. `changed` is called on the writing thread
  // when the reader went away, when a write failed, and (once the run waits
  // for it, see AwaitSettled) when everything put has been written: it wakes
  // the run's thread.
  OutputStream(StandardStream stream, std::size_t capacity, std::function<void()> changed)
      : OutputStream(StreamDescriptor(stream), Descriptor::kBorrowed, capacity, std::move(changed)) {}
  // The same on the C library descriptor `descriptor` (a file from
  // OpenForWriting); an owned one is closed when the writing ends, and an
  // error the close reports counts as a failed write.
  OutputStream(int descriptor, Descriptor ownership, std::size_t capacity, std::function<void()> changed);
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  // Abandons what is still queued.
  ~OutputStream();

  // From now on what is put is counted in bytes, not lines: as many bytes
  // are queued as there is room for, and the others are counted in
  // LinesNotWritten(). Call before the first Put.
  void CountBytes();
  // Queues `lines`, each ending in a line feed, and leaves `lines` empty
  // (taking its buffer when nothing else waits). Returns how many lines were
  // skipped for want of room (counted in LinesNotWritten()).
  std::size_t Put(std::string& lines);
  // True when everything put has been written, or never will be (the reader
  // went away, a write failed, or it was abandoned).
  bool Settled() const;
  // From now on `changed` is also called when the stream has settled.
  void AwaitSettled();
  // Stops writing at once: a write in progress is cut short, and what is
  // left counts as not written.
  void Abandon();

  // Lines skipped, and those left unwritten by Abandon(); bytes after CountBytes().
  std::uint64_t LinesNotWritten() const;
  bool ReaderGone() const;
  // The system's text for a write that failed, or "".
  std::string Failure() const;

 private:
  // Shared with the writing thread, which may outlive the stream when it
  // cannot be stopped in time.
  struct State {
    mutable std::mutex mutex;
    std::condition_variable queued;
    std::string queue;             // put and not yet taken by the thread
    std::size_t writing = 0;       // bytes the thread has taken and not yet written
    std::uint64_t notWritten = 0;  // lines, or bytes
    bool countBytes = false;
    bool readerGone = false;
    std::string failure;
    bool ending = false;
    bool awaited = false;  // the run waits for the stream to settle
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
  };

  static void Write(int descriptor, Descriptor ownership, const std::shared_ptr<State>& state,
                    const std::function<void()>& changed);
  // Ends an owned descriptor; a failure it reports becomes the stream's.
  static void Close(int descriptor, State& state);

  const std::size_t capacity_;
  std::shared_ptr<State> state_;
  std::thread writer_;
};

}  // namespace trelvani
