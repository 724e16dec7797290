#include "channel/channel.h"

#include <cstring>

namespace trelvani {

void MainWindow::HandleTimedBytes(unsigned message, const std::uint8_t* bytes, std::size_t count, std::int64_t) {
  if (message == WM_APP_RECEIVED_TEXT) {
    HandleMessage(message, reinterpret_cast<WParam>(bytes), static_cast<LParam>(count));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) HandleMessage(message, bytes[i], 0);
}

MainWindowChannel::~MainWindowChannel() {
  DetachMainWindow();
}

void MainWindowChannel::AttachMainWindow(MainWindow& window) {
  std::lock_guard lock(mutex_);
  window_ = &window;
  userInterfaceThread_ = std::this_thread::get_id();
}

void MainWindowChannel::DetachMainWindow() {
  std::unique_lock lock(mutex_);
  window_ = nullptr;
  FinishAll(lock);
}

bool MainWindowChannel::HasMainWindow() const {
  std::lock_guard lock(mutex_);
  return window_ != nullptr;
}

void MainWindowChannel::WakeUserInterface() {
  {
    std::lock_guard lock(mutex_);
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
  const ByteTimeSource* times = byteTimes_.load(std::memory_order_acquire);
  return times != nullptr ? times->NowMs() : kNoByteTime;
}

// A query's answer, or a signal change that must have reached the engine
// before the sender goes on.
bool MainWindowChannel::NeedsAnswer(unsigned message) {
  return message == WM_APP_QUERY_SIGNAL || message == WM_APP_SIGNAL_CHANGED;
}

void MainWindowChannel::AddRunToBatch(unsigned message, const std::uint8_t* bytes, std::size_t count) {
  std::vector<std::uint8_t>& payload = batch_.payload;
  const std::size_t offset = payload.size();
  payload.insert(payload.end(), bytes, bytes + count);
  const std::int64_t time = ByteTimeNow();
  Notice* last = batch_.notices.empty() ? nullptr : &batch_.notices.back();
  if (last != nullptr && last->message == message && last->payloadOffset + last->payloadSize == offset &&
      last->timeMs == time) {
    last->payloadSize += count;
    return;
  }
  batch_.notices.push_back(Notice{message, 0, 0, offset, count, time});
}

void MainWindowChannel::AddToBatch(unsigned message, WParam wParam, LParam lParam) {
  if (message == WM_APP_RECEIVED_BYTE || message == WM_APP_SENT_BYTE) {
    const auto byte = static_cast<std::uint8_t>(wParam);
    AddRunToBatch(message, &byte, 1);
    return;
  }
  const std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  std::int64_t time = kNoByteTime;
  if (message == WM_APP_RECEIVED_TEXT) {
    bytes = reinterpret_cast<const std::uint8_t*>(wParam);
    size = static_cast<std::size_t>(lParam);
    time = ByteTimeNow();
  } else if (message == WM_APP_STATUS_TEXT) {
    bytes = reinterpret_cast<const std::uint8_t*>(lParam);
    size = std::strlen(reinterpret_cast<const char*>(bytes)) + 1;
  }
  const std::size_t offset = batch_.payload.size();
  batch_.payload.insert(batch_.payload.end(), bytes, bytes + size);
  batch_.notices.push_back(Notice{message, wParam, lParam, offset, size, time});
}

void MainWindowChannel::SendByteRun(unsigned message, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  if (OnBatchingThread()) {
    AddRunToBatch(message, bytes, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) SendToMainWindow(message, bytes[i], 0);
}

LResult MainWindowChannel::SendToMainWindow(unsigned message, WParam wParam, LParam lParam) {
  const bool batching = OnBatchingThread();
  if (batching && !NeedsAnswer(message)) {
    AddToBatch(message, wParam, lParam);
    return 0;
  }
  if (batching) WaitForInFlightBatch();
  PendingSend send{batching ? &batch_ : nullptr, true, message, wParam, lParam};
  const LResult result = HandOver(send);
  if (batching) batch_.Clear();
  return result;
}

void MainWindowChannel::WaitForInFlightBatch() {
  WaitUntilDone(inFlight_);
  inFlightBatch_.Clear();
}

void MainWindowChannel::FlushNotices() {
  WaitForInFlightBatch();
  if (batch_.Empty()) return;
  std::swap(batch_, inFlightBatch_);
  inFlight_ = PendingSend{&inFlightBatch_, false, 0, 0, 0};
  if (!Queue(inFlight_)) inFlight_.done = true;
}

void MainWindowChannel::WaitForNotices() {
  FlushNotices();
  WaitForInFlightBatch();
}

void MainWindowChannel::WaitUntilDone(const PendingSend& send) {
  std::unique_lock lock(mutex_);
  pendingChanged_.wait(lock, [&send] { return send.done; });
}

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

LResult MainWindowChannel::HandOver(PendingSend& send) {
  {
    std::unique_lock lock(mutex_);
    if (window_ == nullptr) return 0;
    if (OnUserInterfaceThread()) {
      MainWindow* window = window_;
      lock.unlock();
      return Handle(*window, send);
    }
  }
  if (!Queue(send)) return 0;
  WaitUntilDone(send);
  return send.result;
}

void MainWindowChannel::HandleBatch(MainWindow& window, const NoticeBatch& batch) {
  for (const Notice& notice : batch.notices) {
    const std::uint8_t* payload = batch.payload.data() + notice.payloadOffset;
    switch (notice.message) {
      case WM_APP_RECEIVED_BYTE:
      case WM_APP_SENT_BYTE:
      case WM_APP_RECEIVED_TEXT:
        window.HandleTimedBytes(notice.message, payload, notice.payloadSize, notice.timeMs);
        break;
      case WM_APP_STATUS_TEXT:
        window.HandleMessage(notice.message, notice.wParam, reinterpret_cast<LParam>(payload));
        break;
      default:
        window.HandleMessage(notice.message, notice.wParam, notice.lParam);
    }
  }
}

LResult MainWindowChannel::Handle(MainWindow& window, const PendingSend& send) {
  if (send.batch != nullptr) HandleBatch(window, *send.batch);
  return send.hasMessage ? window.HandleMessage(send.message, send.wParam, send.lParam) : 0;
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
    pending_.pop_front();
    MainWindow* window = window_;
    lock.unlock();
    LResult result = 0;
    try {
      result = Handle(*window, *send);
    } catch (...) {
      // The sender must not wait for ever on a handler that failed.
      lock.lock();
      send->done = true;
      pendingChanged_.notify_all();
      throw;
    }
    lock.lock();
    send->result = result;
    send->done = true;
    pendingChanged_.notify_all();
    ++handled;
  }
  return handled;
}

void MainWindowChannel::FinishAll(std::unique_lock<std::mutex>&) {
  for (PendingSend* send : pending_) {
    send->result = 0;
    send->done = true;
  }
  pending_.clear();
  pendingChanged_.notify_all();
}

}  // namespace trelvani
