/*
 * Passes engine events to the channel: LOG bytes as a span through SendByteRun, the others as
 * notices through Send.
 */
#include "channel/notifications.h"

namespace trelvani {

void NotifyReceivedText(MainWindowChannel& channel, std::span<const std::uint8_t> bytes) {
  channel.SendByteRun(ByteRunKind::kLogText, bytes);
}

void NotifyRunStateChanged(MainWindowChannel& channel) {
  channel.Send(Refresh{UPDATE_RUN_STATE});
}

void RequestLogFileChange(MainWindowChannel& channel) {
  channel.Send(LogFileChange{});
}

}  // namespace trelvani
