// A bounded wait on one file descriptor that another thread can end early,
// as a device's reader needs it: the worker waits for input while the
// user-interface thread has other work for it, or closes the device.
//
// Threads: Wait runs on one thread at a time; Interrupt and Cancel on any
// thread, also during a Wait.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "platform/unique_fd.h"

namespace trelvani {

// What a descriptor is waited for; with kNothing a wait only lets the time pass.
enum class WaitFor { kNothing, kReadable, kWritable, kEither };

// What a wait found on the descriptor; all false when the time ran out or the
// wait was ended.
struct WaitResult {
  bool readable = false;  // bytes, the peer's close, a hang-up or an error to read
  bool writable = false;
};

// Waits at most `timeout` for `fd`, going on after a signal (EINTR) with the
// time left. Not ended by any other thread.
WaitResult WaitForDescriptor(int fd, WaitFor what, std::chrono::milliseconds timeout);

class InterruptibleWait {
 public:
  // A wait, or nothing when the system has no descriptor left for its wake-up
  // (errno says why).
  static std::optional<InterruptibleWait> Create();

  InterruptibleWait(InterruptibleWait&& other) noexcept
      : wake_(std::move(other.wake_)), cancelled_(other.cancelled_.load()) {}
  InterruptibleWait& operator=(InterruptibleWait&&) = delete;

  // Waits at most `timeout` until `fd` is ready for `what` (kReadable or
  // kWritable), Interrupt or Cancel. True when `fd` is ready and the wait was
  // not ended.
  bool Wait(int fd, WaitFor what, std::chrono::milliseconds timeout);
  // Ends the wait in progress, or the next one if none is, once.
  void Interrupt();
  // Ends the wait in progress and every later one at once.
  void Cancel();
  bool Cancelled() const { return cancelled_.load(); }

 private:
  explicit InterruptibleWait(UniqueFd wake) : wake_(std::move(wake)) {}
  void Wake();

  UniqueFd wake_;  // readable while a wake-up is pending
  std::atomic<bool> cancelled_{false};
};

}  // namespace trelvani
