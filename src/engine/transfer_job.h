// A file transfer that a script's process runs: the protocol on a thread of
// its own, over a link that the engine's worker serves.
//
// The worker owns the port, so the transfer never touches it. What the
// transfer writes waits in an outbox until the worker takes it at its next
// engine step and sends it the way DATA sends (pacing, the monitor); a write
// returns once the worker has taken its bytes, so a large file never piles
// up in memory. What the port receives is fed to the transfer as the engine
// takes it, so other processes' waits and the log file still see every byte.
// Time is the engine's own millisecond count, which the worker's timer ticks
// advance (and a test's ticks).
//
// The transfer thread wakes the worker (the `wake` hook) whenever it has
// something for it: bytes to send, a progress report, its end, or a read that
// begins to wait for time to pass; DueInMs tells the worker how soon to look
// again.
//
// Threads: the transfer thread runs the protocol and calls `wake`; Cancel may
// be called on any thread; everything else on the worker (or the thread that
// owns the engine once the worker has stopped). The job's lock is never held
// while `wake` runs, and the transfer thread never takes the engine's lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "transfer/transfer_outcome.h"

namespace trelvani {

class TransferJob {
 public:
  // The whole transfer, run on the job's thread with the job's context.
  using Body = std::function<TransferResult(const TransferContext&)>;

  // Starts `body` on a thread of its own at once. `clock` must outlive the job.
  TransferJob(const Clock& clock, std::function<void()> wake, Body body);
  TransferJob(const TransferJob&) = delete;
  TransferJob& operator=(const TransferJob&) = delete;
  // Abandons the transfer and waits for its thread.
  ~TransferJob();

  // Bytes the port received, in order.
  void Feed(std::span<const std::uint8_t> bytes);
  // The clock has moved on: a read whose time ran out returns.
  void TimePassed();
  // Moves the bytes written since the last call into `bytes`, which is
  // emptied first; the writes that gave them return.
  void TakeOutgoing(std::vector<std::uint8_t>& bytes);
  // The progress told since the last call, if any.
  std::optional<TransferProgress> TakeProgress();
  // True once the transfer has its result.
  bool Ended() const;
  // The bytes fed that the transfer has not read: once it has ended, those
  // that came after its last exchange.
  std::size_t UnreadCount() const;
  // Once Ended(): waits for the thread and gives the result.
  TransferResult Finish();
  // 0 when the worker has something to take or the transfer has ended, the
  // milliseconds until a waiting read's time runs out, or -1 when the
  // transfer will wake the worker itself.
  std::int32_t DueInMs() const;

  // Any thread: asks the transfer to stop; it tells the peer (CAN CAN) as
  // far as the worker still sends, and ends kCancelled.
  void Cancel();
  // The worker is gone: every write fails and every read finds the port
  // lost, so the transfer ends at once, and it wakes nobody any more.
  void Abandon();
  // The port hung up: the transfer ends at its next read or write (kPortLost).
  void LosePort();

 private:
  class Link;

  void Run(const Body& body);
  void SetProgress(const TransferProgress& progress);
  // Calls `wake` unless the job was abandoned.
  void Wake();

  const Clock& clock_;
  std::function<void()> wake_;
  std::atomic<bool> cancel_{false};
  std::unique_ptr<Link> link_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t> inbox_;
  std::vector<std::uint8_t> outbox_;
  std::uint64_t writesGiven_ = 0;              // writes put into the outbox
  std::uint64_t writesTaken_ = 0;              // of those, taken by the worker
  std::optional<std::uint64_t> readDeadline_;  // while a read waits for time
  std::uint64_t cancels_ = 0;                  // a cancel cuts the read in progress short
  std::optional<std::string> lostReason_;      // set once the port is lost or the worker gone
  std::optional<TransferProgress> progress_;
  bool ended_ = false;
  TransferResult result_;

  std::mutex wakeMutex_;  // Abandon waits for a wake in progress
  bool wakeAbandoned_ = false;

  std::thread thread_;  // last: started once everything above exists
};

}  // namespace trelvani
