// The wake-up is an eventfd: a counter that stays readable until a wait
// takes it back.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/interruptible_wait.h"

namespace trelvani {
namespace {

using SteadyClock = std::chrono::steady_clock;

short PollEvents(WaitFor what) {
  switch (what) {
    case WaitFor::kNothing:
      return 0;
    case WaitFor::kReadable:
      return POLLIN;
    case WaitFor::kWritable:
      return POLLOUT;
    case WaitFor::kEither:
      break;
  }
  return POLLIN | POLLOUT;
}

// poll on `watched` until `deadline`, going on after a signal with the time
// left; the number of ready descriptors, 0 when the time ran out.
int PollUntil(pollfd* watched, nfds_t count, SteadyClock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    const int ready =
        poll(watched, count, static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX)));
    if (ready >= 0 || errno != EINTR) return std::max(ready, 0);
  }
}

WaitResult ResultOf(const pollfd& watched) {
  WaitResult result;
  result.readable = (watched.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  result.writable = (watched.revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
  return result;
}

}  // namespace

WaitResult WaitForDescriptor(int fd, WaitFor what, std::chrono::milliseconds timeout) {
  pollfd watched{fd, PollEvents(what), 0};
  if (PollUntil(&watched, 1, SteadyClock::now() + timeout) == 0) return {};
  return ResultOf(watched);
}

std::optional<InterruptibleWait> InterruptibleWait::Create() {
  UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake.valid()) return std::nullopt;
  return InterruptibleWait(std::move(wake));
}

bool InterruptibleWait::Wait(int fd, WaitFor what, std::chrono::milliseconds timeout) {
  // Looked at first: a cancel whose wake-up an earlier wait took back still
  // ends this one.
  if (cancelled_.load()) return false;
  pollfd watched[2] = {{fd, PollEvents(what), 0}, {wake_.get(), POLLIN, 0}};
  if (PollUntil(watched, 2, SteadyClock::now() + timeout) == 0) return false;
  if (watched[1].revents != 0) {
    if (!cancelled_.load()) {
      std::uint64_t interrupts = 0;  // an interrupt ends one wait: take it back
      [[maybe_unused]] const ssize_t taken = read(wake_.get(), &interrupts, sizeof interrupts);
    }
    return false;
  }
  const WaitResult ready = ResultOf(watched[0]);
  return what == WaitFor::kWritable ? ready.writable : ready.readable;
}

void InterruptibleWait::Interrupt() {
  Wake();
}

void InterruptibleWait::Cancel() {
  // The counter is never taken back from now on, so every later wait ends at
  // once too.
  cancelled_ = true;
  Wake();
}

void InterruptibleWait::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_.get(), &one, sizeof one);
}

}  // namespace trelvani
