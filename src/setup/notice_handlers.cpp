#include "setup/notice_handlers.h"

namespace trelvani {

namespace {

std::string LogFailureText(const char* what, const CLoggingFile& loggingFile) {
  const CLoggingFile::Failure& failure = loggingFile.LastFailure();
  return what + ("[" + failure.subject + "] (" + failure.reason + ")");
}

}  // namespace

std::string LogWriteFailureText(const CLoggingFile& loggingFile) {
  return LogFailureText("ログファイルに書き込めない", loggingFile);
}

std::string LogStartFailureText(const CLoggingFile& loggingFile) {
  return LogFailureText("ログファイルを開けない", loggingFile);
}

// The log file first: a byte the monitor shows has been recorded.
void NoticeHandlers::RecordReceived(std::span<const std::uint8_t> bytes, std::int64_t timeMs) {
  const CLoggingFile::RESULT result = loggingFile_.WriteLogBytes(bytes.data(), bytes.size());
  if (result == CLoggingFile::RESULT_WRITE_FAILED || result == CLoggingFile::RESULT_FILE_REMOVED) {
    ReportLogFileError(LogWriteFailureText(loggingFile_));
  }
  if (result == CLoggingFile::RESULT_FILE_REMOVED) UpdateView(UPDATE_LOGGING);
  GetLogMonitor().AddReceived(bytes.data(), bytes.size(), timeMs);
}

void NoticeHandlers::ShowByteTimes(const ByteTimeSource* times, std::uint32_t lineGapMs) {
  times_ = times;
  GetLogMonitor().ShowTimes(times != nullptr, lineGapMs);
}

void NoticeHandlers::ChangeLogFile() {
  const bool wasLogging = loggingFile_.IsLogging();
  const int result = loggingFile_.NextLogFile();
  if (wasLogging && !loggingFile_.IsLogging()) {
    ReportLogFileError(LogStartFailureText(loggingFile_));
    UpdateView(UPDATE_LOGGING);
  } else if (result == CLoggingFile::RESULT_FILE_REMOVED) {
    ReportLogFileError(LogWriteFailureText(loggingFile_));  // the file closed; logging goes on in the next
  }
}

void NoticeHandlers::HandleByteRun(const ByteRun& run) {
  const std::int64_t timeMs = run.timeMs == kNoByteTime && times_ != nullptr ? times_->NowMs() : run.timeMs;
  if (run.kind == ByteRunKind::kSent) {
    GetLogMonitor().AddSent(run.bytes.data(), run.bytes.size(), timeMs);
  } else if (!run.bytes.empty()) {
    RecordReceived(run.bytes, timeMs);
  }
  if (!run.bytes.empty()) ShowTraffic(run.kind, run.bytes, timeMs);
  UpdateView(UPDATE_MONITOR);
}

void NoticeHandlers::HandleNotice(const Notice& notice) {
  struct Visitor {
    NoticeHandlers& window;
    void operator()(const ByteRun& run) const { window.HandleByteRun(run); }
    void operator()(const Refresh& refresh) const { window.UpdateView(refresh.group); }
    void operator()(const StatusText& status) const { window.AddStatusText(status.text); }
    void operator()(const LogFileChange&) const { window.ChangeLogFile(); }
    void operator()(const CtsChanged& cts) const { window.HandlePortNotice(cts); }
    void operator()(const ModemLinesChanged& lines) const { window.HandlePortNotice(lines); }
    void operator()(const OutputLineDriven& driven) const { window.HandlePortNotice(driven); }
    void operator()(const PortStateChanged& state) const { window.HandlePortNotice(state); }
    void operator()(const LineSettingsApplied& applied) const { window.HandlePortNotice(applied); }
  };
  std::visit(Visitor{*this}, notice);
}

}  // namespace trelvani
