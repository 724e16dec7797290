#include "ui/shell/channel_pump.h"

#include <QMetaObject>

#include "ui/shell/missing_object_guard.h"

namespace trelvani {

ChannelPump::ChannelPump(MainWindowChannel& channel) : channel_(channel) {
  channel_.SetWakeUp([this] {
    if (!wakeUpPosted_.exchange(true)) QMetaObject::invokeMethod(this, &ChannelPump::OnWakeUp, Qt::QueuedConnection);
  });
}

// Qt drops a queued call that is still pending for a destroyed object.
ChannelPump::~ChannelPump() {
  channel_.SetWakeUp(nullptr);
}

void ChannelPump::OnWakeUp() {
  // Reset first: a message that starts waiting after the dispatch below has
  // looked posts again and brings us back.
  wakeUpPosted_ = false;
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
