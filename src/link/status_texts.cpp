/*
 * Builds each status line in a temporary string and hands its characters to the main window as a
 * message parameter. The `code` arguments are ignored.
 */
#include "link/status_texts.h"

#include <string>

namespace trelvani {
namespace {

void SendStatusText(MainWindowChannel& channel, const std::string& text) {
  // The message carries a bare pointer into the caller's string, which is gone once the report
  // function returns.
  channel.SendToMainWindow(WM_APP_STATUS_TEXT, 0, reinterpret_cast<LParam>(text.c_str()));
}

// For 4, "Parser" and "bad" the result is "4: [Parser] bad".
std::string LineStatus(int line, std::string_view source, std::string_view text) {
  std::string status = std::to_string(line);
  status += ": [";
  status += source;
  status += "] ";
  status += text;
  return status;
}

}  // namespace

void ReportParserStatus(MainWindowChannel& channel, int /*code*/, int line, std::string_view text) {
  SendStatusText(channel, LineStatus(line, "Parser", text));
}

void ReportGeneratorStatus(MainWindowChannel& channel, int /*code*/, int line, std::string_view text) {
  SendStatusText(channel, LineStatus(line, "Generator", text));
}

void ReportEngineStatus(MainWindowChannel& channel, std::string_view text) {
  std::string status = "[Engine] ";
  status += text;
  SendStatusText(channel, status);
}

}  // namespace trelvani
