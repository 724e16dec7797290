/*
 * Routes each notice from the channel to the window function for its type. A byte run goes to the
 * monitor, then to ShowTraffic, and then the monitor's controls are refreshed; skipped traffic
 * becomes a status text, and port notices go to handlers a derived window may override.
 * ShowByteTimes sets times_, which HandleByteRun reads later for runs that carry no time.
 */
#include "setup/notice_handlers.h"

namespace trelvani {

std::string SkippedTrafficText(const TrafficSkipped& skipped) {
  return "表示が追いつかず省いた: 受信 " + std::to_string(skipped.receivedBytes) + " バイト, 送信 " +
         std::to_string(skipped.sentBytes) + " バイト (ログファイルは省かない)";
}

void NoticeHandlers::ShowByteTimes(const MonitorTimeClock* times, std::uint32_t lineGapMs) {
  times_ = times;
  GetLogMonitor().ShowTimes(times != nullptr, lineGapMs);
}

void NoticeHandlers::ReportLogFileFailure(const LogFileFailed& failure) {
  ReportLogFileError(failure.text);
  if (failure.loggingEnded) UpdateView(UPDATE_LOGGING);
}

void NoticeHandlers::ReportSkippedTraffic(const TrafficSkipped& skipped) {
  AddStatusText(SkippedTrafficText(skipped));
}

void NoticeHandlers::HandleByteRun(const ByteRun& run) {
  // A run that carries its own time keeps it, however late it is handled. With no clock set,
  // kNoByteTime passes through unchanged.
  const std::int64_t timeMs = run.timeMs == kNoByteTime && times_ != nullptr ? times_->NowMs() : run.timeMs;
  // An empty sent run still reaches the monitor, an empty received one does not; ShowTraffic gets
  // neither.
  if (run.kind == ByteRunKind::kSent) {
    GetLogMonitor().AddSent(run.bytes.data(), run.bytes.size(), timeMs);
  } else if (!run.bytes.empty()) {
    GetLogMonitor().AddReceived(run.bytes.data(), run.bytes.size(), timeMs);
  }
  if (!run.bytes.empty()) ShowTraffic(run.kind, run.bytes, timeMs);
  UpdateView(UPDATE_MONITOR);
}

void NoticeHandlers::HandleNotice(const Notice& notice) {
  // std::visit needs a call for every notice type, so a type added to Notice must get an overload
  // here, even an empty one.
  struct Visitor {
    NoticeHandlers& window;
    void operator()(const ByteRun& run) const { window.HandleByteRun(run); }
    void operator()(const Refresh& refresh) const { window.UpdateView(refresh.group); }
    void operator()(const StatusText& status) const { window.AddStatusText(status.text); }
    void operator()(const LogFileChange&) const {}  // the recorder changed the file
    void operator()(const LogFileFailed& failure) const { window.ReportLogFileFailure(failure); }
    void operator()(const TrafficSkipped& skipped) const { window.ReportSkippedTraffic(skipped); }
    void operator()(const CtsChanged& cts) const { window.HandlePortNotice(cts); }
    void operator()(const ModemLinesChanged& lines) const { window.HandlePortNotice(lines); }
    void operator()(const OutputLineDriven& driven) const { window.HandlePortNotice(driven); }
    void operator()(const PortStateChanged& state) const { window.HandlePortNotice(state); }
    void operator()(const LineSettingsApplied& applied) const { window.HandlePortNotice(applied); }
  };
  std::visit(Visitor{*this}, notice);
}

}  // namespace trelvani
