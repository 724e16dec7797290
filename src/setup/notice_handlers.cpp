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
void NoticeHandlers::RecordReceived(const std::uint8_t* bytes, std::size_t count, std::int64_t timeMs) {
  const CLoggingFile::RESULT result = loggingFile_.WriteLogBytes(bytes, count);
  if (result == CLoggingFile::RESULT_WRITE_FAILED || result == CLoggingFile::RESULT_FILE_REMOVED) {
    ReportLogFileError(LogWriteFailureText(loggingFile_));
  }
  if (result == CLoggingFile::RESULT_FILE_REMOVED) UpdateView(UPDATE_LOGGING);
  GetLogMonitor().AddReceived(bytes, count, timeMs);
}

void NoticeHandlers::ShowByteTimes(const ByteTimeSource* times, std::uint32_t lineGapMs) {
  times_ = times;
  GetLogMonitor().ShowTimes(times != nullptr, lineGapMs);
}

LResult NoticeHandlers::ChangeLogFile() {
  const bool wasLogging = loggingFile_.IsLogging();
  const int result = loggingFile_.NextLogFile();
  if (wasLogging && !loggingFile_.IsLogging()) {
    ReportLogFileError(LogStartFailureText(loggingFile_));
    UpdateView(UPDATE_LOGGING);
  } else if (result == CLoggingFile::RESULT_FILE_REMOVED) {
    ReportLogFileError(LogWriteFailureText(loggingFile_));  // the file closed; logging goes on in the next
  }
  return result;
}

void NoticeHandlers::HandleTimedBytes(unsigned message, const std::uint8_t* bytes, std::size_t count,
                                      std::int64_t timeMs) {
  if (timeMs == kNoByteTime && times_ != nullptr) timeMs = times_->NowMs();
  if (message == WM_APP_RECEIVED_BYTE || message == WM_APP_RECEIVED_TEXT) {
    if (count > 0) RecordReceived(bytes, count, timeMs);
  } else if (message == WM_APP_SENT_BYTE) {
    GetLogMonitor().AddSent(bytes, count, timeMs);
  } else {
    MainWindow::HandleTimedBytes(message, bytes, count, timeMs);
    return;
  }
  UpdateView(UPDATE_MONITOR);
}

LResult NoticeHandlers::HandleMessage(unsigned message, WParam wParam, LParam lParam) {
  switch (message) {
    case WM_APP_RECEIVED_BYTE:
    case WM_APP_SENT_BYTE: {
      const auto byte = static_cast<std::uint8_t>(wParam);
      HandleTimedBytes(message, &byte, 1, kNoByteTime);
      return 0;
    }
    case WM_APP_RECEIVED_TEXT:
      HandleTimedBytes(message, reinterpret_cast<const std::uint8_t*>(wParam),
                       lParam > 0 ? static_cast<std::size_t>(lParam) : 0, kNoByteTime);
      return 0;
    case WM_APP_REFRESH:
      UpdateView(static_cast<int>(wParam));
      return 0;
    case WM_APP_STATUS_TEXT:
      AddStatusText(reinterpret_cast<const char*>(lParam));
      return 0;
    case WM_APP_QUERY_SIGNAL:
      // The answer is a signed 16-bit value, as the senders read it.
      return static_cast<std::int16_t>(
          engine_.EngineTestSignal(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam)));
    case WM_APP_SIGNAL_CHANGED:
      engine_.EngineSignalChanged(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
      return 0;
    case WM_APP_LOG_FILE_CHANGE:
      return ChangeLogFile();
    default:
      return 0;
  }
}

}  // namespace trelvani
