// A bounded wait on one event object that another thread can end early, as
// a device's reader needs it on Windows: the worker waits for input while the
// user-interface thread has other work for it, or closes the device. The
// twin of interruptible_wait.h, which waits on a file descriptor.
//
// Threads: Wait runs on one thread at a time; Interrupt and Cancel on any
// thread, also during a Wait.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "platform/event_win32.h"

namespace trelvani {

class InterruptibleWait {
 public:
  // A wait, or nothing when the system has no event left for its wake-ups
  // (GetLastError says why).
  static std::optional<InterruptibleWait> Create();

  InterruptibleWait(InterruptibleWait&& other) noexcept
      : interrupted_(std::move(other.interrupted_)),
        cancelledEvent_(std::move(other.cancelledEvent_)),
        cancelled_(other.cancelled_.load()) {}
  InterruptibleWait& operator=(InterruptibleWait&&) = delete;

  // Waits at most `timeout` until `event` is set, Interrupt or Cancel. True
  // when `event` was set and the wait was not ended; an interrupt or a cancel
  // that came first wins.
  bool Wait(HANDLE event, std::chrono::milliseconds timeout);
  // Ends the wait in progress, or the next one if none is, once.
  void Interrupt();
  // Ends the wait in progress and every later one at once.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

 private:
  InterruptibleWait(Event interrupted, Event cancelled)
      : interrupted_(std::move(interrupted)), cancelledEvent_(std::move(cancelled)) {}

  Event interrupted_;     // resets itself when a wait takes it
  Event cancelledEvent_;  // stays set once set
  std::atomic<bool> cancelled_{false};
};

}  // namespace trelvani
