#include "setup/log_recorder.h"

namespace trelvani {

namespace {

std::string LogFailureText(const char* what, const CLoggingFile& loggingFile) {
  const CLoggingFile::Failure failure = loggingFile.LastFailure();
  return what + ("[" + failure.subject + "] (" + failure.reason + ")");
}

}  // namespace

std::string LogWriteFailureText(const CLoggingFile& loggingFile) {
  return LogFailureText("ログファイルに書き込めない", loggingFile);
}

std::string LogStartFailureText(const CLoggingFile& loggingFile) {
  return LogFailureText("ログファイルを開けない", loggingFile);
}

void LogRecorder::Record(std::span<const std::uint8_t> bytes) {
  const CLoggingFile::RESULT result = loggingFile_.WriteLogBytes(bytes.data(), bytes.size());
  if (result == CLoggingFile::RESULT_WRITE_FAILED || result == CLoggingFile::RESULT_FILE_REMOVED) {
    channel_.Send(LogFileFailed{LogWriteFailureText(loggingFile_), result == CLoggingFile::RESULT_FILE_REMOVED});
  }
}

// The result says it all: asking IsLogging before and after would race a
// stop from the window.
void LogRecorder::ChangeFile() {
  switch (loggingFile_.NextLogFile()) {
    case CLoggingFile::RESULT_OK:
      return;
    case CLoggingFile::RESULT_FILE_REMOVED:
      // The file closed had been removed; logging goes on in the next.
      channel_.Send(LogFileFailed{LogWriteFailureText(loggingFile_), false});
      return;
    default:
      // No next file could be opened: logging has ended.
      channel_.Send(LogFileFailed{LogStartFailureText(loggingFile_), true});
      return;
  }
}

}  // namespace trelvani
