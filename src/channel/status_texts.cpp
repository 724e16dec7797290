/*
 * Builds status lines and moves them into SendStatusText, where each becomes a StatusText that
 * owns its text.
 */
#include "channel/status_texts.h"

namespace trelvani {

void SendStatusText(MainWindowChannel& channel, std::string text) {
  channel.Send(StatusText{std::move(text)});
}

void ReportLineStatus(MainWindowChannel& channel, int line, std::string_view text) {
  std::string status = std::to_string(line);
  status += ": ";
  status += text;
  SendStatusText(channel, std::move(status));
}

void ReportEngineStatus(MainWindowChannel& channel, std::string_view text) {
  std::string status = "[Engine] ";
  status += text;
  SendStatusText(channel, std::move(status));
}

}  // namespace trelvani
