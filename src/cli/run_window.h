// The headless runner's main window: the notice handlers over a monitor that
// prints finished lines on stdout, with status texts on stderr, both through
// the run's output streams; or, passing the received bytes through, the
// received bytes on stdout as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_stream.h"
#include "cli/printing_monitor_list.h"
#include "engine/transfer_step.h"
#include "setup/notice_handlers.h"

namespace trelvani {

class RunWindow : public NoticeHandlers {
 public:
  RunWindow(CLoggingFile& loggingFile, OutputStream& out, OutputStream& err)
      : NoticeHandlers(loggingFile), lines_(out), monitor_(lines_), out_(out), err_(err) {}

  // From now on stdout gets the received bytes as they are recorded (a
  // script's OMIT bytes left out), instead of the monitor lines.
  void PassReceivedBytesThrough() {
    lines_.KeepOffStdout();
    passThrough_ = true;
  }
  void HandleNotice(const Notice& notice) override {
    NoticeHandlers::HandleNotice(notice);
    const auto* run = std::get_if<ByteRun>(&notice);
    if (run != nullptr && run->kind == ByteRunKind::kSent) sentBytes_ += run->bytes.size();
    if (passThrough_ && run != nullptr && run->kind == ByteRunKind::kReceived && !run->bytes.empty()) {
      std::string bytes(run->bytes.begin(), run->bytes.end());
      out_.Put(bytes);
    }
  }

  CLogMonitor& GetLogMonitor() override { return monitor_; }
  // The bytes shown as sent so far, the script's and the console's.
  std::uint64_t SentByteCount() const { return sentBytes_; }
  PrintingMonitorList& Lines() { return lines_; }
  // The line being filled is finished now, and the next bytes start one of
  // their own.
  void EndUnfinishedLine() { monitor_.Clear(); }
  const std::vector<std::string>& StatusTexts() const { return statusTexts_; }
  // True once a log file could not be written or changed.
  bool RecordingFailed() const { return recordingFailed_; }
  // From now on each status text is also appended to `file` (not owned; it
  // must outlive the window's use of it), starting with those so far.
  void AlsoWriteStatusTextsTo(OutputStream& file) {
    errFile_ = &file;
    for (const std::string& text : statusTexts_) PutStatusText(text);
  }
  // Tells that received bytes are being lost, or that logging ended.
  void ReportLogFileError(const std::string& text) override {
    recordingFailed_ = true;
    PrintError(text);
  }
  // From now on a transfer's progress texts, one about every second, are put
  // on stderr when `show` (stderr is a terminal someone watches), and
  // otherwise dropped; they are never kept for the report or the --err file,
  // where its start and its end tell what happened.
  void ShowTransferProgress(bool show) { showTransferProgress_ = show; }
  // Puts one line on stderr.
  void PrintError(std::string text) {
    text.push_back('\n');
    err_.Put(text);
  }

 protected:
  void UpdateView(int) override {}
  void AddStatusText(const std::string& text) override {
    if (IsTransferProgressStatus(text)) {
      if (showTransferProgress_) PrintError(text);
      return;
    }
    statusTexts_.emplace_back(text);
    PrintError(text);
    if (errFile_ != nullptr) PutStatusText(statusTexts_.back());
  }

 private:
  void PutStatusText(const std::string& text) {
    std::string line = text + "\r\n";
    errFile_->Put(line);
  }

  PrintingMonitorList lines_;
  CLogMonitor monitor_;
  OutputStream& out_;
  OutputStream& err_;
  OutputStream* errFile_ = nullptr;
  std::vector<std::string> statusTexts_;
  bool recordingFailed_ = false;
  bool passThrough_ = false;
  bool showTransferProgress_ = false;
  std::uint64_t sentBytes_ = 0;
};

}  // namespace trelvani
