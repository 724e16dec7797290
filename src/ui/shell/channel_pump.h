// Brings the worker's messages onto the user-interface thread. The channel
// calls the wake-up on the worker when a message starts waiting; the wake-up
// posts one queued call to this object (Qt's thread-safe way in, and no
// operating-system call of ours), unless one is posted already, and the event
// loop, running it, handles every waiting message here.
//
// Threads: made, used and destroyed on the user-interface thread. Destroy it
// only after the worker has ended: the channel's wake-up points into it.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>

#include "channel/channel.h"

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
  // A wake-up is posted and not yet run: later wake-ups need not post again.
  std::atomic<bool> wakeUpPosted_{false};
};

}  // namespace trelvani
