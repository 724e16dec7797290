/*
 * Connects the program's parts and carries out the steps that touch several of them: stopping the
 * worker, switching the monitor's times, and opening or clearing a script. StopWorker keeps
 * dispatching while the worker finishes, and the destructor stops the worker before it closes the
 * port. Script settings live in registers_, which OpenScript resets before compiling and reads
 * afterwards for the stop bits and the log file extension.
 */
#include "setup/trelvani_core.h"

#include "compiler/code_listing.h"
#include "port/dcb.h"

namespace trelvani {

TrelvaniCore::TrelvaniCore(CCommunication::OpenFailureReporter reportOpenFailure,
                           CCommunication::DeviceOpener openDevice)
    : port_(channel_, std::move(reportOpenFailure), std::move(openDevice)),
      engine_(program_, channel_, stepWrites_, clock_),
      manager_(engine_, registers_, channel_, clock_) {
  channel_.SetRecorder(&recorder_);
  manager_.SetPort(&port_);
  manager_.SetStepWrites(&stepWrites_);
  // The manager is built from the engine, so the engine cannot be given it at construction and
  // asks for work through this hook.
  engine_.SetWorkArrivedHook([this] { manager_.RequestWork(); });
}

TrelvaniCore::~TrelvaniCore() {
  manager_.Stop();
  // A transfer still running would wake a worker that is gone.
  engine_.AbandonTransfer();
  port_.Close();
}

bool TrelvaniCore::StopWorker(std::chrono::milliseconds limit, const Dispatcher& dispatch) {
  constexpr auto kDispatchWait = std::chrono::milliseconds(20);
  const auto giveUpAt = std::chrono::steady_clock::now() + limit;
  manager_.RequestStop();
  // The limit is checked only between dispatches, so the wait can run past it by one dispatch.
  while (!manager_.HasEnded() && std::chrono::steady_clock::now() < giveUpAt) {
    if (dispatch) {
      dispatch(kDispatchWait);
    } else {
      channel_.DispatchPendingMessages(kDispatchWait);
    }
  }
  // Asked again because the worker may have ended during the last dispatch, just as the time ran
  // out.
  if (!manager_.HasEnded()) return false;
  manager_.Stop();
  return true;
}

void TrelvaniCore::ShowMonitorTimes(NoticeHandlers& window, bool on, std::uint32_t lineGapMs) {
  const MonitorTimeClock* times = on ? &monitorTimes_ : nullptr;
  // Both get the same clock, so the times the channel gives and those the window fills in agree.
  channel_.SetByteTimes(times);
  window.ShowByteTimes(times, lineGapMs);
}

std::uint8_t TrelvaniCore::ScriptStopBits() const {
  return registers_.Word(REG_STOPBITS) == 2 ? kTwoStopBits : kOneStopBit;
}

// The stop bits go to the worker, which applies them once it serves the port.
void TrelvaniCore::ResetScriptSettings() {
  // Qualified to reach the free function: the plain name would find this member, which takes no
  // argument.
  trelvani::ResetScriptSettings(registers_);
  port_.RequestStopBits(kOneStopBit);
}

void TrelvaniCore::OpenScript(const std::string& path, std::vector<std::string>& listing) {
  ResetScriptSettings();
  compiler_.CompileScriptFile(path.c_str());
  BuildCodeListing(listing, false, program_, registers_);
  // ResetScriptSettings has already requested one stop bit, so only two needs a request here.
  if (ScriptStopBits() == kTwoStopBits) port_.RequestStopBits(kTwoStopBits);
  char extension[kLogExtensionCapacity] = {};
  registers_.GetRegisterText(REG_LFEXT, extension, kLogExtensionCapacity);
  extension[kLogExtensionCapacity - 1] = '\0';  // at most 3 characters, whatever the register holds
  loggingFile_.SetLogFileExtension(extension);
}

void TrelvaniCore::ClearScript(std::vector<std::string>& listing) {
  ResetScriptSettings();
  listing.clear();
}

}  // namespace trelvani
