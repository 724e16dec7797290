#include "channel/status_texts.h"

#include <string>

namespace trelvani {
namespace {

void SendStatusText(MainWindowChannel& channel, const std::string& text) {
  channel.SendToMainWindow(WM_APP_STATUS_TEXT, 0, reinterpret_cast<LParam>(text.c_str()));
}

}  // namespace

void ReportLineStatus(MainWindowChannel& channel, int line, std::string_view text) {
  std::string status = std::to_string(line);
  status += ": ";
  status += text;
  SendStatusText(channel, status);
}

void ReportEngineStatus(MainWindowChannel& channel, std::string_view text) {
  std::string status = "[Engine] ";
  status += text;
  SendStatusText(channel, status);
}

}  // namespace trelvani
