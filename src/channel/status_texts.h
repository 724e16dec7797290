// The status texts: one line each in the Status pane, sent to the main window
// as StatusText and dropped when there is none.
#pragma once

#include <string>
#include <string_view>

#include "channel/channel.h"

namespace trelvani {

// Sends the text as it is.
void SendStatusText(MainWindowChannel& channel, std::string text);
// Sends "%d: %s" with a script line (counted from 0) and the text: the
// compiler's messages ("[Parser] …", "[Generator] …").
void ReportLineStatus(MainWindowChannel& channel, int line, std::string_view text);
// Sends "[Engine] %s" with the message.
void ReportEngineStatus(MainWindowChannel& channel, std::string_view text);

}  // namespace trelvani
