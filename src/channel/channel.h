// The one way the core reaches the user interface: typed notices
// (notices.h), handled by the main window on the user-interface thread.
//
// Threads. The program has two threads that matter here: the user-interface
// thread, the one that attaches the main window (the desktop's Qt thread, the
// runner's main thread), and the worker, which makes every device call once it
// runs (reads, writes, opens, line settings: see CCommunication) and steps the
// engine. Other threads may send too; tests use several.
//
// - Nothing crosses as an untyped number: each notice is a struct of its own
//   inside the Notice variant, and bytes travel as a span that the channel
//   copies whenever it keeps them.
// - A send from the user-interface thread is handled at once (also from
//   inside another handler). A send from any other thread queues the notice
//   and waits until the user-interface thread has handled it, so every notice
//   is handled one at a time, in the order sent. The user-interface thread
//   handles queued notices in DispatchPendingMessages(), which its event loop
//   calls when the wake-up callback tells it that something is waiting.
// - No notice needs an answer. The engine reads the signal levels from its
//   own state (CTS written by the worker, EX by the user-interface thread,
//   each calling the engine directly), so the worker never asks the
//   user-interface thread a question, and the user-interface thread never
//   waits for the worker: it asks for device work through the port's
//   requests and learns the outcome from a notice (PortStateChanged,
//   LineSettingsApplied). A handler must never wait for another thread that
//   may itself be waiting in a send.
// - When the main window is detached, every send returns at once, including
//   one already waiting, so shutting down never deadlocks.
//
// Recording. The received bytes and LOG texts that pass through the channel
// are recorded first, by the ReceivedRecorder set (the log file), on the
// thread that sends them and in the order sent, and only then go on to the
// window; a LogFileChange changes the file there too. So recording never
// waits for the window: the worker writes the log file as it reads the port.
//
// Batches. A synchronous hand-over between threads costs tens of
// microseconds, too much for one per received byte. So the worker may ask
// that the notices it sends be collected without any lock and handed over
// together: at FlushNotices(), which never waits. It hands the batch over
// when the window has handled the one before; until then the batch goes on
// growing, and once its bytes reach the backlog limit the byte runs that
// follow are left out of it and counted, in one TrafficSkipped notice where
// they would have stood. The other notices are always kept. WaitForNotices()
// waits until the user-interface thread has handled them all. Either way in
// the order sent.
//
// Times. With a MonitorTimeClock set, each byte run that enters a batch is
// given the source's time at that moment, on the worker that read or wrote
// the bytes; runs of different times are kept apart. Without one, nothing is
// read and runs join as before.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "channel/byte_times.h"
#include "channel/notices.h"

namespace trelvani {

// Where received bytes are recorded before the window sees them (the log
// file). Called on the sending thread, without the channel's lock: it may
// send notices of its own (a write that failed).
class ReceivedRecorder {
 public:
  virtual ~ReceivedRecorder() = default;
  // Received bytes, or a LOG text: recorded as they are.
  virtual void Record(std::span<const std::uint8_t> bytes) = 0;
  // FCHANGE: the next log file.
  virtual void ChangeFile() = 0;
};

// The user-interface side of the channel.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Handles one notice on the user-interface thread. The bytes of a ByteRun
  // are valid only during the call.
  virtual void HandleNotice(const Notice& notice) = 0;
};

class MainWindowChannel {
 public:
  MainWindowChannel() = default;
  MainWindowChannel(const MainWindowChannel&) = delete;
  MainWindowChannel& operator=(const MainWindowChannel&) = delete;
  ~MainWindowChannel();

  // User-interface thread: makes `window` the main window and the calling
  // thread the one that handles its notices.
  void AttachMainWindow(MainWindow& window);
  // User-interface thread: no main window from now on; waiting sends return.
  void DetachMainWindow();
  // Any thread: true while a main window is attached.
  bool HasMainWindow() const;

  // Any thread: from now on the byte runs batched carry the time of `times`
  // (not owned; it must outlive its use here), or none when it is null (the
  // default).
  void SetByteTimes(const MonitorTimeClock* times) { byteTimes_.store(times, std::memory_order_release); }

  // Before other threads send: `recorder` (not owned; it must outlive the
  // channel's use of it) records received bytes from now on; null for none.
  void SetRecorder(ReceivedRecorder* recorder) { recorder_ = recorder; }

  // Before the batching thread starts: how many bytes a batch may carry while
  // the window has not handled the one before; the byte runs beyond are
  // skipped (TrafficSkipped). kDefaultBacklogLimit to begin with: seconds of
  // a fast UART's traffic for a window that stalls, yet little enough that a
  // stop, which waits until the window has everything, never waits long.
  static constexpr std::size_t kDefaultBacklogLimit = std::size_t{1} << 20;
  void SetBacklogLimit(std::size_t bytes) { backlogLimit_ = bytes; }

  // Any thread: has the main window handle the notice, or drops it when
  // there is no main window.
  void Send(const Notice& notice);
  // The same as Send(ByteRun{kind, bytes}), without building a notice on the
  // batching thread's hot path. Nothing is sent for no bytes.
  void SendByteRun(ByteRunKind kind, std::span<const std::uint8_t> bytes);

  // User-interface thread: handles every notice that other threads are
  // waiting on, in order, waiting up to `wait` for the first one. Returns how
  // many hand-overs were handled.
  std::size_t DispatchPendingMessages(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // Any thread: ends the user-interface thread's DispatchPendingMessages wait
  // early, with nothing to handle (a stop was asked for, say). Never blocks.
  void WakeUserInterface();

  // Called on the sending thread whenever a notice starts waiting, so that an
  // event loop can wake up and call DispatchPendingMessages. Set it before
  // other threads send.
  void SetWakeUp(std::function<void()> wakeUp);

  // The calling thread (the worker) batches its notices from now on.
  void BatchNoticesFromThisThread();
  // The batching thread, never waiting: once the window has handled the
  // batch handed over before, hands over the notices collected since.
  void FlushNotices();
  // The batching thread: FlushNotices(), then waits until everything has
  // been handled (or dropped, without a main window).
  void WaitForNotices();
  // The batching thread: how many bytes the byte runs collected since the
  // last hand-over carry, and whether any notices were collected.
  std::size_t BatchedBytes() const { return batch_.payload.size(); }
  bool HasBatchedNotices() const { return !batch_.Empty(); }
  // The batching thread: true while the window has not handled the batch
  // handed over last.
  bool HandOverPending() const;

 private:
  // A notice kept in a batch; a ByteRun's bytes are in the batch's payload.
  struct BatchedNotice {
    Notice notice;
    std::size_t payloadOffset = 0;
    std::size_t payloadSize = 0;
  };
  struct NoticeBatch {
    std::vector<BatchedNotice> notices;
    std::vector<std::uint8_t> payload;
    std::optional<std::size_t> skipped;  // the index of its TrafficSkipped notice
    bool Empty() const { return notices.empty(); }
    void Clear() {
      notices.clear();
      payload.clear();
      skipped.reset();
    }
  };
  // One hand-over: a batch or a single notice.
  struct PendingSend {
    const NoticeBatch* batch = nullptr;
    const Notice* notice = nullptr;
    bool done = false;
  };

  bool OnUserInterfaceThread() const;
  bool OnBatchingThread() const;
  std::int64_t ByteTimeNow() const;
  // Batches the notice on the batching thread; hands it over at once on any other.
  void Deliver(const Notice& notice);
  void Record(const Notice& notice);
  void Record(ByteRunKind kind, std::span<const std::uint8_t> bytes);
  void SkipRun(ByteRunKind kind, std::size_t size);
  void AddRunToBatch(ByteRunKind kind, std::span<const std::uint8_t> bytes, std::int64_t timeMs);
  void HandOver(PendingSend& send);
  // Queues `send` for the user-interface thread and returns at once; false
  // when there is no main window (nothing was queued).
  bool Queue(PendingSend& send);
  void WaitUntilDone(const PendingSend& send);
  void WaitForInFlightBatch();
  static void Handle(MainWindow& window, const PendingSend& send);
  static void HandleBatch(MainWindow& window, const NoticeBatch& batch);
  void FinishAll();

  mutable std::mutex mutex_;
  std::condition_variable pendingChanged_;
  std::deque<PendingSend*> pending_;
  MainWindow* window_ = nullptr;
  std::thread::id userInterfaceThread_;
  std::function<void()> wakeUp_;
  bool woken_ = false;  // WakeUserInterface() ends one dispatch wait
  std::atomic<std::thread::id> batchingThread_{};
  std::atomic<const MonitorTimeClock*> byteTimes_{nullptr};
  ReceivedRecorder* recorder_ = nullptr;
  std::size_t backlogLimit_ = kDefaultBacklogLimit;
  // The batch being filled, touched only by the batching thread; and the one
  // handed over without waiting, read by the user-interface thread until its
  // send is done.
  NoticeBatch batch_;
  NoticeBatch inFlightBatch_;
  PendingSend inFlight_{nullptr, nullptr, true};
};

}  // namespace trelvani
