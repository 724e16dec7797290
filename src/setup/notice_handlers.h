// What the main window does with each notice, shared by the desktop frame and
// the headless runner: received bytes, LOG texts and sent bytes go to the
// monitor (the channel's recorder has logged what was received), status
// texts to the status list, a log file's failure and traffic the window fell
// too far behind to show to the user. A derived window says
// how a refresh, a status text and a log file failure reach the user, and
// may take the port's notices (CTS, its state, line settings) too.
//
// With times shown (ShowByteTimes), the monitor lines start with the time
// their bytes carry from the channel; bytes that come without one (sent
// from the user-interface thread itself, or batched before the times were
// turned on) are timed when they are handled.
//
// Threads: the user-interface thread, the one that attached the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "channel/channel.h"
#include "recording/log_monitor.h"
#include "recording/logging_file.h"
#include "setup/log_recorder.h"

namespace trelvani {

class NoticeHandlers : public MainWindow {
 public:
  explicit NoticeHandlers(CLoggingFile& loggingFile) : loggingFile_(loggingFile) {}

  void HandleNotice(const Notice& notice) override;

  // Times on the monitor's lines from `times` (not owned; it must outlive
  // the window's use of it), with a new line after a silence of more than
  // `lineGapMs`; none when `times` is null (the default). The log file never
  // gets them.
  void ShowByteTimes(const MonitorTimeClock* times, std::uint32_t lineGapMs);

 protected:
  virtual CLogMonitor& GetLogMonitor() = 0;
  // Brings the view's controls of `group` up to date (UPDATE_*).
  virtual void UpdateView(int group) = 0;
  // Appends a status text, the newest line of the Status pane.
  virtual void AddStatusText(const std::string& text) = 0;
  // Tells the user once that log bytes are being lost or that logging ended.
  virtual void ReportLogFileError(const std::string& text) = 0;
  // The port's own notices; nothing by default.
  virtual void HandlePortNotice(const CtsChanged&) {}
  virtual void HandlePortNotice(const ModemLinesChanged&) {}
  virtual void HandlePortNotice(const OutputLineDriven&) {}
  virtual void HandlePortNotice(const PortStateChanged&) {}
  virtual void HandlePortNotice(const LineSettingsApplied&) {}
  // Each run of bytes once the log file and the monitor have it, with the
  // time the monitor used (kNoByteTime while times are not shown), for a
  // window that shows the traffic in another form too; nothing by default.
  virtual void ShowTraffic(ByteRunKind, std::span<const std::uint8_t>, std::int64_t) {}

  CLoggingFile& LoggingFile() { return loggingFile_; }

 private:
  void HandleByteRun(const ByteRun& run);
  void ReportLogFileFailure(const LogFileFailed& failure);
  void ReportSkippedTraffic(const TrafficSkipped& skipped);

  CLoggingFile& loggingFile_;
  const MonitorTimeClock* times_ = nullptr;
};

// "表示が追いつかず省いた: 受信 %llu バイト, 送信 %llu バイト (ログファイルは省かない)":
// the traffic views skipped these bytes.
std::string SkippedTrafficText(const TrafficSkipped& skipped);

}  // namespace trelvani
