// Brings the worker's messages onto the user-interface thread. The channel
// calls the wake-up on the worker when a message starts waiting; the wake-up
// only writes to an event descriptor (no Qt call on the worker's thread), and
// the event loop, seeing it readable, handles every waiting message here.
//
// Threads: made, used and destroyed on the user-interface thread. Destroy it
// only after the worker has ended: the channel's wake-up points into it.
#pragma once

#include <QObject>
#include <chrono>

#include "link/channel.h"

class QSocketNotifier;

namespace trelvani {

class ChannelPump : public QObject {
  Q_OBJECT

 public:
  // Becomes `channel`'s wake-up. Set it up before the worker starts.
  explicit ChannelPump(MainWindowChannel& channel);
  ~ChannelPump() override;

  // Handles every message waiting now, and those arriving within `wait`
  // while none is waiting yet. A missing object raised by a handler ends that
  // handler only. Returns how many were handled.
  std::size_t Dispatch(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

 private:
  void OnWakeUp();

  MainWindowChannel& channel_;
  int eventFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace trelvani
