// The compiler's messages as status texts: "%d: [Parser] %s" with the script
// line, in the Status pane of the desktop program and on the runner's stderr.
#pragma once

#include <string_view>

#include "channel/channel.h"
#include "channel/status_texts.h"
#include "compiler/compile_messages.h"

namespace trelvani {

class StatusTextCompileSink final : public CompileMessageSink {
 public:
  explicit StatusTextCompileSink(MainWindowChannel& channel) : channel_(channel) {}
  void ReportCompileMessage(int line, std::string_view text) override { ReportLineStatus(channel_, line, text); }

 private:
  MainWindowChannel& channel_;
};

}  // namespace trelvani
