/*
 * Carries notices and runs of bytes to the main window, which handles them on the thread that
 * attached it. The batching thread gathers its notices in a batch that FlushNotices queues without
 * waiting; another thread queues a pointer to its own notice and blocks until it is handled, while
 * the user-interface thread handles its own at once. DispatchPendingMessages works through the
 * queue and marks each entry done. The mutex guards the window pointer, the queue and the done
 * marks of queued entries; the batch being filled has no lock and belongs to the batching thread.
 */
#include "channel/channel.h"

namespace trelvani {

MainWindowChannel::~MainWindowChannel() {
  DetachMainWindow();
}

void MainWindowChannel::AttachMainWindow(MainWindow& window) {
  std::lock_guard lock(mutex_);
  window_ = &window;
  userInterfaceThread_ = std::this_thread::get_id();
}

// Queued sends are marked done without being handled, so no sender stays blocked on a window that
// is gone.
void MainWindowChannel::DetachMainWindow() {
  std::lock_guard lock(mutex_);
  window_ = nullptr;
  FinishAll();
}

bool MainWindowChannel::HasMainWindow() const {
  std::lock_guard lock(mutex_);
  return window_ != nullptr;
}

void MainWindowChannel::WakeUserInterface() {
  {
    std::lock_guard lock(mutex_);
    // The flag is kept until the next dispatch, so a wake-up that comes before the wait still ends
    // it.
    woken_ = true;
  }
  pendingChanged_.notify_all();
}

void MainWindowChannel::SetWakeUp(std::function<void()> wakeUp) {
  std::lock_guard lock(mutex_);
  wakeUp_ = std::move(wakeUp);
}

void MainWindowChannel::BatchNoticesFromThisThread() {
  batchingThread_ = std::this_thread::get_id();
}

bool MainWindowChannel::OnUserInterfaceThread() const {
  return std::this_thread::get_id() == userInterfaceThread_;
}

bool MainWindowChannel::OnBatchingThread() const {
  return std::this_thread::get_id() == batchingThread_.load();
}

std::int64_t MainWindowChannel::ByteTimeNow() const {
  const MonitorTimeClock* times = byteTimes_.load(std::memory_order_acquire);
  return times != nullptr ? times->NowMs() : kNoByteTime;
}

void MainWindowChannel::Record(ByteRunKind kind, std::span<const std::uint8_t> bytes) {
  if (recorder_ != nullptr && kind != ByteRunKind::kSent && !bytes.empty()) recorder_->Record(bytes);
}

void MainWindowChannel::Record(const Notice& notice) {
  if (recorder_ == nullptr) return;
  if (const auto* run = std::get_if<ByteRun>(&notice)) {
    Record(run->kind, run->bytes);
  } else if (std::holds_alternative<LogFileChange>(notice)) {
    recorder_->ChangeFile();
  }
}

// The first run skipped in a batch puts the notice where it stands; later
// ones add to it.
void MainWindowChannel::SkipRun(ByteRunKind kind, std::size_t size) {
  if (!batch_.skipped) {
    batch_.skipped = batch_.notices.size();
    batch_.notices.push_back(BatchedNotice{TrafficSkipped{}, 0, 0});
  }
  auto& skipped = std::get<TrafficSkipped>(batch_.notices[*batch_.skipped].notice);
  (kind == ByteRunKind::kSent ? skipped.sentBytes : skipped.receivedBytes) += size;
}

// A run joins the one before it when nothing came between them and they
// share their kind and time; LOG texts stay one notice each.
void MainWindowChannel::AddRunToBatch(ByteRunKind kind, std::span<const std::uint8_t> bytes, std::int64_t timeMs) {
  std::vector<std::uint8_t>& payload = batch_.payload;
  // The limit counts only while the previous batch is unfinished. With a limit of 1000 and 900
  // bytes held, a run of 200 is then skipped whole; with nothing in flight it is added and the
  // batch grows to 1100.
  if (payload.size() + bytes.size() > backlogLimit_ && HandOverPending()) {
    SkipRun(kind, bytes.size());
    return;
  }
  const std::size_t offset = payload.size();
  payload.insert(payload.end(), bytes.begin(), bytes.end());
  if (!batch_.notices.empty() && kind != ByteRunKind::kLogText) {
    BatchedNotice& last = batch_.notices.back();
    const auto* run = std::get_if<ByteRun>(&last.notice);
    // Joining needs adjoining payload: 5 bytes at offset 13 extend a run of 3 at offset 10 to 8
    // bytes.
    if (run != nullptr && run->kind == kind && run->timeMs == timeMs &&
        last.payloadOffset + last.payloadSize == offset) {
      last.payloadSize += bytes.size();
      return;
    }
  }
  // The span stays empty because the payload may move as it grows; HandleBatch builds it from the
  // offset and size.
  batch_.notices.push_back(BatchedNotice{ByteRun{kind, {}, timeMs}, offset, bytes.size()});
}

void MainWindowChannel::SendByteRun(ByteRunKind kind, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // Recording comes first, so the recorder also gets runs that the full batch then skips.
  Record(kind, bytes);
  if (OnBatchingThread()) {
    AddRunToBatch(kind, bytes, ByteTimeNow());
    return;
  }
  Deliver(ByteRun{kind, bytes, kNoByteTime});
}

void MainWindowChannel::Send(const Notice& notice) {
  Record(notice);
  Deliver(notice);
}

void MainWindowChannel::Deliver(const Notice& notice) {
  if (OnBatchingThread()) {
    if (const auto* run = std::get_if<ByteRun>(&notice)) {
      AddRunToBatch(run->kind, run->bytes, ByteTimeNow());
    } else {
      batch_.notices.push_back(BatchedNotice{notice, 0, 0});
    }
    return;
  }
  // The entry lives on this stack, which is sound because HandOver returns only once it is done or
  // was never queued.
  PendingSend send{nullptr, &notice, false};
  HandOver(send);
}

void MainWindowChannel::WaitForInFlightBatch() {
  WaitUntilDone(inFlight_);
  inFlightBatch_.Clear();
}

bool MainWindowChannel::HandOverPending() const {
  std::lock_guard lock(mutex_);
  return !inFlight_.done;
}

void MainWindowChannel::FlushNotices() {
  // While the last batch is unfinished, the new one stays here and goes on growing until a later
  // flush.
  if (batch_.Empty() || HandOverPending()) return;
  inFlightBatch_.Clear();
  std::swap(batch_, inFlightBatch_);
  inFlight_ = PendingSend{&inFlightBatch_, nullptr, false};
  // Without a window the batch is dropped; left not done, it would block every later flush and
  // wait.
  if (!Queue(inFlight_)) inFlight_.done = true;
}

// The first wait is needed because FlushNotices does nothing while a batch is in flight.
void MainWindowChannel::WaitForNotices() {
  WaitForInFlightBatch();
  FlushNotices();
  WaitForInFlightBatch();
}

void MainWindowChannel::WaitUntilDone(const PendingSend& send) {
  std::unique_lock lock(mutex_);
  pendingChanged_.wait(lock, [&send] { return send.done; });
}

// False means there is no window and nothing was queued, so the caller must not wait for the
// entry.
bool MainWindowChannel::Queue(PendingSend& send) {
  std::unique_lock lock(mutex_);
  if (window_ == nullptr) return false;
  pending_.push_back(&send);
  pendingChanged_.notify_all();
  if (wakeUp_) {
    // The wake-up is set before other threads send and never calls back into
    // the channel, so it runs without the lock.
    lock.unlock();
    wakeUp_();
  }
  return true;
}

void MainWindowChannel::HandOver(PendingSend& send) {
  {
    std::unique_lock lock(mutex_);
    if (window_ == nullptr) return;
    if (OnUserInterfaceThread()) {
      MainWindow* window = window_;
      // Queueing here would make the thread wait for itself. The lock is released so that the
      // handler can call the channel again.
      lock.unlock();
      Handle(*window, send);
      return;
    }
  }
  if (Queue(send)) WaitUntilDone(send);
}

void MainWindowChannel::HandleBatch(MainWindow& window, const NoticeBatch& batch) {
  for (const BatchedNotice& batched : batch.notices) {
    if (const auto* run = std::get_if<ByteRun>(&batched.notice)) {
      const std::span<const std::uint8_t> bytes(batch.payload.data() + batched.payloadOffset, batched.payloadSize);
      window.HandleNotice(ByteRun{run->kind, bytes, run->timeMs});
    } else {
      window.HandleNotice(batched.notice);
    }
  }
}

void MainWindowChannel::Handle(MainWindow& window, const PendingSend& send) {
  if (send.batch != nullptr) HandleBatch(window, *send.batch);
  if (send.notice != nullptr) window.HandleNotice(*send.notice);
}

std::size_t MainWindowChannel::DispatchPendingMessages(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (wait.count() > 0) {
    pendingChanged_.wait_for(lock, wait, [this] { return !pending_.empty() || window_ == nullptr || woken_; });
  }
  woken_ = false;
  std::size_t handled = 0;
  while (!pending_.empty() && window_ != nullptr) {
    PendingSend* send = pending_.front();
    // Taken off before it is handled, so a dispatch from within the handler does not meet it
    // again.
    pending_.pop_front();
    MainWindow* window = window_;
    lock.unlock();
    try {
      Handle(*window, *send);
    } catch (...) {
      // The sender must not wait for ever on a handler that failed.
      lock.lock();
      send->done = true;
      pendingChanged_.notify_all();
      throw;
    }
    lock.lock();
    // Once the lock is released after this, the sender may return and its entry vanish, so it is
    // not touched again.
    send->done = true;
    pendingChanged_.notify_all();
    ++handled;
  }
  return handled;
}

// With the lock held.
void MainWindowChannel::FinishAll() {
  for (PendingSend* send : pending_) send->done = true;
  pending_.clear();
  pendingChanged_.notify_all();
}

}  // namespace trelvani
