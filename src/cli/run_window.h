// The headless runner's main window: the notice handlers over a monitor that
// prints finished lines, with status texts on stderr.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/printing_monitor_list.h"
#include "link/notice_handlers.h"

namespace trelvani {

class RunWindow : public NoticeHandlers {
 public:
  RunWindow(Engine& engine, CLoggingFile& loggingFile)
      : NoticeHandlers(engine, loggingFile), lines_(stdout), monitor_(lines_) {}

  CLogMonitor& GetLogMonitor() override { return monitor_; }
  PrintingMonitorList& Lines() { return lines_; }
  const std::vector<std::string>& StatusTexts() const { return statusTexts_; }

 protected:
  void UpdateView(int) override {}
  void AddStatusText(const char* text) override {
    statusTexts_.emplace_back(text);
    std::fprintf(stderr, "%s\n", text);
  }
  void ReportLogFileError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

 private:
  PrintingMonitorList lines_;
  CLogMonitor monitor_;
  std::vector<std::string> statusTexts_;
};

}  // namespace trelvani
