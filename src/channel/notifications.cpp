#include "channel/notifications.h"

namespace trelvani {
namespace {

// WAIT carries 0 for on and 1 for off; the query asks with 1 for on.
LParam AskedLevel(std::uint8_t waitLevel) {
  switch (waitLevel) {
    case 0:
      return 1;
    case 1:
      return 0;
    default:
      return waitLevel;
  }
}

}  // namespace

int NotifyReceivedText(MainWindowChannel& channel, const std::uint8_t* bytes, std::size_t count) {
  channel.SendToMainWindow(WM_APP_RECEIVED_TEXT, reinterpret_cast<WParam>(bytes), static_cast<LParam>(count));
  return 0;
}

void NotifyRunStateChanged(MainWindowChannel& channel) {
  channel.SendToMainWindow(WM_APP_REFRESH, UPDATE_RUN_STATE, 0);
}

LResult QuerySignal(MainWindowChannel& channel, std::uint8_t mask, std::uint8_t level) {
  return channel.SendToMainWindow(WM_APP_QUERY_SIGNAL, mask, AskedLevel(level));
}

void RequestLogFileChange(MainWindowChannel& channel) {
  channel.SendToMainWindow(WM_APP_LOG_FILE_CHANGE, 0, 0);
}

}  // namespace trelvani
