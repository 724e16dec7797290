// The log file as the channel's recorder: every received byte and LOG text is
// written on the thread that sends it (the worker, as it reads the port), in
// the order sent, before the window sees it. A failure is told to the window
// as a LogFileFailed notice, once per run of failures.
//
// Threads: any; CLoggingFile keeps each call whole.
#pragma once

#include <span>
#include <string>

#include "channel/channel.h"
#include "recording/logging_file.h"

namespace trelvani {

class LogRecorder : public ReceivedRecorder {
 public:
  LogRecorder(CLoggingFile& loggingFile, MainWindowChannel& channel) : loggingFile_(loggingFile), channel_(channel) {}

  void Record(std::span<const std::uint8_t> bytes) override;
  void ChangeFile() override;

 private:
  CLoggingFile& loggingFile_;
  MainWindowChannel& channel_;
};

// "ログファイルに書き込めない[%s] (%s)": the file and the system's reason.
std::string LogWriteFailureText(const CLoggingFile& loggingFile);
// "ログファイルを開けない[%s] (%s)": the folder or the file that could not be
// made, and the reason.
std::string LogStartFailureText(const CLoggingFile& loggingFile);

}  // namespace trelvani
