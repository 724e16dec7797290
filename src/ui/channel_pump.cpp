#include "ui/channel_pump.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <stdexcept>

#include "ui/missing_object_guard.h"

namespace trelvani {

ChannelPump::ChannelPump(MainWindowChannel& channel) : channel_(channel) {
  eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (eventFd_ < 0) throw std::runtime_error("no event descriptor for the worker's wake-up");
  notifier_ = new QSocketNotifier(eventFd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ChannelPump::OnWakeUp);
  const int fd = eventFd_;
  channel_.SetWakeUp([fd] {
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing to do about a failure.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  });
}

ChannelPump::~ChannelPump() {
  channel_.SetWakeUp(nullptr);
  delete notifier_;
  ::close(eventFd_);
}

void ChannelPump::OnWakeUp() {
  // Reset first: a message that starts waiting after the dispatch below has
  // looked writes again and brings us back.
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t taken = ::read(eventFd_, &count, sizeof count);
  Dispatch();
}

std::size_t ChannelPump::Dispatch(std::chrono::milliseconds wait) {
  std::size_t handled = 0;
  // A handler that raised has had its send finished by the channel; the
  // messages behind it are still waiting, so go on with them.
  while (!RunGuarded([&] { handled += channel_.DispatchPendingMessages(wait); })) {
    wait = std::chrono::milliseconds(0);
  }
  return handled;
}

}  // namespace trelvani
