/*
 * Carries messages from other threads to the window's thread and brings the results back. A sender
 * queues a pointer to its own record and waits until DispatchPendingMessages has handled it or the
 * window is detached. mutex_ guards the queue, the window pointer and the records, and one
 * condition variable serves both the waiting senders and a waiting dispatcher.
 */
#include "link/channel.h"

namespace trelvani {

MainWindowChannel::~MainWindowChannel() {
  DetachMainWindow();
}

void MainWindowChannel::AttachMainWindow(MainWindow& window) {
  std::lock_guard lock(mutex_);
  window_ = &window;
  // The attaching thread becomes the one whose sends are handled directly, so attach on the thread
  // that dispatches.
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

void MainWindowChannel::SetWakeUp(std::function<void()> wakeUp) {
  std::lock_guard lock(mutex_);
  wakeUp_ = std::move(wakeUp);
}

bool MainWindowChannel::OnUserInterfaceThread() const {
  return std::this_thread::get_id() == userInterfaceThread_;
}

LResult MainWindowChannel::SendToMainWindow(unsigned message, WParam wParam, LParam lParam) {
  std::unique_lock lock(mutex_);
  if (window_ == nullptr) return 0;
  if (OnUserInterfaceThread()) {
    MainWindow* window = window_;
    // The handler runs without the lock, since it may send again through this channel.
    lock.unlock();
    return window->HandleMessage(message, wParam, lParam);
  }
  // Lives on the sender's stack; the queued pointer stays valid because this call does not return
  // before `done` is set.
  PendingSend send{message, wParam, lParam};
  pending_.push_back(&send);
  pendingChanged_.notify_all();
  if (wakeUp_) {
    // The wake-up is set before other threads send and never calls back into
    // the channel, so it runs without the lock.
    lock.unlock();
    wakeUp_();
    lock.lock();
  }
  // The record may be done already, handled while the lock was open; the predicate then ends the
  // wait at once.
  pendingChanged_.wait(lock, [&send] { return send.done; });
  return send.result;
}

std::size_t MainWindowChannel::DispatchPendingMessages(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (wait.count() > 0) {
    pendingChanged_.wait_for(lock, wait, [this] { return !pending_.empty() || window_ == nullptr; });
  }
  std::size_t handled = 0;
  while (!pending_.empty() && window_ != nullptr) {
    PendingSend* send = pending_.front();
    // Taken out before the lock opens, so that neither a nested dispatch nor FinishAll touches
    // this record; from here on only this call completes it.
    pending_.pop_front();
    MainWindow* window = window_;
    lock.unlock();
    LResult result = 0;
    try {
      result = window->HandleMessage(send->message, send->wParam, send->lParam);
    } catch (...) {
      // The sender must not wait for ever on a handler that failed.
      lock.lock();
      send->done = true;
      pendingChanged_.notify_all();
      throw;
    }
    lock.lock();
    send->result = result;
    // Once the lock is released after this, the sender may return and its record is gone, so
    // `send` must not be used any further.
    send->done = true;
    pendingChanged_.notify_all();
    ++handled;
  }
  return handled;
}

// The caller must hold the lock. Senders still queued return 0, as a send without a window does.
void MainWindowChannel::FinishAll(std::unique_lock<std::mutex>&) {
  for (PendingSend* send : pending_) {
    send->result = 0;
    send->done = true;
  }
  pending_.clear();
  pendingChanged_.notify_all();
}

}  // namespace trelvani
