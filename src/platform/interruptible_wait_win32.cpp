// The wake-ups are two events: an interrupt resets itself as the one wait it
// ends returns, a cancel stays set.
#include "platform/interruptible_wait_win32.h"

#include <algorithm>

namespace trelvani {

std::optional<InterruptibleWait> InterruptibleWait::Create() {
  Event interrupted(Event::Reset::kAutomatic);
  Event cancelled(Event::Reset::kManual);
  if (!interrupted.valid() || !cancelled.valid()) return std::nullopt;
  return InterruptibleWait(std::move(interrupted), std::move(cancelled));
}

bool InterruptibleWait::Wait(HANDLE event, std::chrono::milliseconds timeout) {
  if (cancelled_.load()) return false;
  // WaitForMultipleObjects names the first of the set events in this order,
  // and takes back only that one: an interrupt that came with the event
  // ends this wait, not a later one.
  const HANDLE events[] = {cancelledEvent_.get(), interrupted_.get(), event};
  const DWORD milliseconds =
      static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
  return WaitForMultipleObjects(3, events, FALSE, milliseconds) == WAIT_OBJECT_0 + 2;
}

void InterruptibleWait::Interrupt() {
  SetEvent(interrupted_.get());
}

void InterruptibleWait::Cancel() {
  cancelled_ = true;
  SetEvent(cancelledEvent_.get());
}

}  // namespace trelvani
