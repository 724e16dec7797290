// The one way the core reaches the user interface: a message number with two
// parameters, handled by the main window on the user-interface thread.
//
// Threads. The thread that attaches the main window is the user-interface
// thread. A send from that thread calls the window's handler at once (also
// from inside another handler). A send from any other thread queues the
// message and waits until the user-interface thread has handled it, so every
// message is handled one at a time, in the order sent, with its answer passed
// back. The user-interface thread handles queued messages in
// DispatchPendingMessages(), which its event loop calls when the wake-up
// callback tells it that something is waiting. A handler must never wait for
// another thread that may itself be waiting in a send. When the main window is
// detached, every send returns 0 at once, including one already waiting, so
// shutting down never deadlocks.
//
// Batches. A synchronous hand-over between threads costs tens of
// microseconds, too much for one per received byte. So the worker may ask
// that the notices it sends that need no answer (received and sent bytes, LOG
// texts, status texts, refreshes, log file changes) be collected without any
// lock and handed over together: at FlushNotices(), which hands the batch
// over without waiting for it (the worker goes on reading while the
// user-interface thread logs and shows what it read) but first waits until
// the batch before it has been handled, so the user-interface side is never
// more than one batch behind; at WaitForNotices(), which waits until the
// user-interface thread has handled them all; or together with the next
// message that needs an answer or an effect (a signal query, a signal
// change), which is handled right after them. Either way in the order sent. Payloads that are pointers
// valid only during a send are copied into the batch.
//
// Times. With a ByteTimeSource set, each run of bytes and each LOG text
// that enters a batch is given the source's time at that moment, on the
// worker that read or wrote the bytes; runs of different times are kept
// apart, and the main window gets each with its time (HandleTimedBytes).
// Without one, nothing is read and runs join as before.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/byte_times.h"
#include "channel/messages.h"

namespace trelvani {

// The user-interface side of the channel.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  // Handles one message on the user-interface thread and returns its answer.
  virtual LResult HandleMessage(unsigned message, WParam wParam, LParam lParam) = 0;
  // Handles bytes from a batch at once, with the time they entered it
  // (kNoByteTime when the channel had no ByteTimeSource): a run of
  // WM_APP_RECEIVED_BYTE or WM_APP_SENT_BYTE notices, or the text of a
  // WM_APP_RECEIVED_TEXT. By default the time is dropped and HandleMessage
  // gets one message per byte of a run, or the text.
  virtual void HandleTimedBytes(unsigned message, const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs);
};

class MainWindowChannel {
 public:
  MainWindowChannel() = default;
  MainWindowChannel(const MainWindowChannel&) = delete;
  MainWindowChannel& operator=(const MainWindowChannel&) = delete;
  ~MainWindowChannel();

  // User-interface thread: makes `window` the main window and the calling
  // thread the one that handles its messages.
  void AttachMainWindow(MainWindow& window);
  // User-interface thread: no main window from now on; waiting sends return 0.
  void DetachMainWindow();
  // Any thread: true while a main window is attached.
  bool HasMainWindow() const;

  // Any thread: from now on the runs of bytes and the LOG texts batched
  // carry the time of `times` (not owned; it must outlive its use here), or
  // none when it is null (the default).
  void SetByteTimes(const ByteTimeSource* times) { byteTimes_.store(times, std::memory_order_release); }

  // Any thread: has the main window handle the message and returns its answer,
  // or 0 when there is no main window (the message is dropped).
  LResult SendToMainWindow(unsigned message, WParam wParam, LParam lParam);
  // The same as sending WM_APP_RECEIVED_BYTE or WM_APP_SENT_BYTE once for
  // each of `count` bytes, in order, but batched as one run where it can.
  void SendByteRun(unsigned message, const std::uint8_t* bytes, std::size_t count);

  // User-interface thread: handles every message that other threads are
  // waiting on, in order, waiting up to `wait` for the first one. Returns how
  // many were handled.
  std::size_t DispatchPendingMessages(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  // Any thread: ends the user-interface thread's DispatchPendingMessages wait
  // early, with nothing to handle (a stop was asked for, say). Never blocks.
  void WakeUserInterface();

  // Called on the sending thread whenever a message starts waiting, so that an
  // event loop can wake up and call DispatchPendingMessages. Set it before
  // other threads send.
  void SetWakeUp(std::function<void()> wakeUp);

  // The calling thread (the worker) batches its notices from now on.
  void BatchNoticesFromThisThread();
  // The batching thread: waits until the batch handed over before has been
  // handled, then hands over the notices collected since, without waiting.
  void FlushNotices();
  // The batching thread: FlushNotices(), then waits until everything has
  // been handled (or dropped, without a main window).
  void WaitForNotices();
  // The batching thread: how many bytes (of byte runs and texts) the notices
  // collected since the last hand-over carry, and whether there are any.
  std::size_t BatchedBytes() const { return batch_.payload.size(); }
  bool HasBatchedNotices() const { return !batch_.Empty(); }

 private:
  struct Notice {
    unsigned message;
    WParam wParam;
    LParam lParam;
    // Bytes copied into the batch: a byte run, a LOG text or a status text.
    std::size_t payloadOffset = 0;
    std::size_t payloadSize = 0;
    std::int64_t timeMs = kNoByteTime;  // of a byte run or a LOG text
  };
  struct NoticeBatch {
    std::vector<Notice> notices;
    std::vector<std::uint8_t> payload;
    bool Empty() const { return notices.empty(); }
    void Clear() {
      notices.clear();
      payload.clear();
    }
  };
  struct PendingSend {
    const NoticeBatch* batch;  // handled first, when not null
    bool hasMessage;
    unsigned message;
    WParam wParam;
    LParam lParam;
    LResult result = 0;
    bool done = false;
  };

  bool OnUserInterfaceThread() const;
  bool OnBatchingThread() const;
  std::int64_t ByteTimeNow() const;
  static bool NeedsAnswer(unsigned message);
  void AddToBatch(unsigned message, WParam wParam, LParam lParam);
  void AddRunToBatch(unsigned message, const std::uint8_t* bytes, std::size_t count);
  LResult HandOver(PendingSend& send);
  // Queues `send` for the user-interface thread and returns at once; false
  // when there is no main window (nothing was queued).
  bool Queue(PendingSend& send);
  void WaitUntilDone(const PendingSend& send);
  void WaitForInFlightBatch();
  static LResult Handle(MainWindow& window, const PendingSend& send);
  static void HandleBatch(MainWindow& window, const NoticeBatch& batch);
  void FinishAll(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable pendingChanged_;
  std::deque<PendingSend*> pending_;
  MainWindow* window_ = nullptr;
  std::thread::id userInterfaceThread_;
  std::function<void()> wakeUp_;
  bool woken_ = false;  // WakeUserInterface() ends one dispatch wait
  std::atomic<std::thread::id> batchingThread_{};
  std::atomic<const ByteTimeSource*> byteTimes_{nullptr};
  // The batch being filled, touched only by the batching thread; and the one
  // handed over without waiting, read by the user-interface thread until its
  // send is done.
  NoticeBatch batch_;
  NoticeBatch inFlightBatch_;
  PendingSend inFlight_{nullptr, false, 0, 0, 0, 0, true};
};

}  // namespace trelvani
