// The status texts: one line each in the Status pane, sent to the main window
// as WM_APP_STATUS_TEXT and dropped when there is none.
#pragma once

#include <string_view>

#include "link/channel.h"

namespace trelvani {

// Sends "%d: [Parser] %s" with the script line (counted from 0) and the message.
void ReportParserStatus(MainWindowChannel& channel, int code, int line, std::string_view text);
// Sends "%d: [Generator] %s" with the script line and the message.
void ReportGeneratorStatus(MainWindowChannel& channel, int code, int line, std::string_view text);
// Sends "[Engine] %s" with the message.
void ReportEngineStatus(MainWindowChannel& channel, std::string_view text);

}  // namespace trelvani
