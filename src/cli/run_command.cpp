#include "cli/run_command.h"

#include <chrono>
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/output_files.h"
#include "cli/run_window.h"
#include "cli/stop_signals.h"
#include "link/notice_handlers.h"
#include "link/trelvani_core.h"

namespace trelvani {
namespace {

// The run is served by events (notices, the engine's end, a signal); this is
// only how long a wait may last at most.
constexpr auto kLongestWait = std::chrono::seconds(1);
constexpr auto kStopDispatchWait = std::chrono::milliseconds(20);
constexpr int kExitTimeout = 124;
constexpr int kExitSignalBase = 128;

void PrintOpenFailure(std::string_view text, std::string_view reason) {
  std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(text.size()), text.data(), static_cast<int>(reason.size()),
               reason.data());
}

bool StartLoggingIfAsked(CLoggingFile& loggingFile, const std::string& folder) {
  if (folder.empty()) return true;
  loggingFile.SetFolder(folder);
  if (loggingFile.StartLogging(0) == CLoggingFile::RESULT_OK) return true;
  std::fprintf(stderr, "%s\n", LogStartFailureText(loggingFile).c_str());
  return false;
}

// A script that ended by EXIT gives its status; one that ran to its end, 0.
int ScriptEndStatus(const Engine& engine) {
  const int exitStatus = engine.ExitStatus();
  return exitStatus >= 0 ? exitStatus : kExitOk;
}

// Plays the user-interface thread until the script ends, the time-out passes
// or a stop signal arrives; returns the exit status that says which.
int ServeUntilDone(TrelvaniCore& core, RunWindow& window, const RunOptions& options, const StopSignalWatcher& signals) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      options.timeout
          ? Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*options.timeout))
          : Clock::time_point::max();
  for (;;) {
    const auto left = deadline - Clock::now();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, kLongestWait));
    // Lines reach a reader on the other end of a pipe as they are finished,
    // with one write for everything a hand-over brought.
    if (core.Channel().DispatchPendingMessages(std::max(wait, std::chrono::milliseconds(1))) > 0) {
      window.Lines().Flush();
    }
    if (!core.GetEngine().EngineIsRunning()) return ScriptEndStatus(core.GetEngine());
    if (const int signal = signals.Caught(); signal != 0) return kExitSignalBase + signal;
    if (Clock::now() >= deadline) return kExitTimeout;
  }
}

// Ends the worker while still handling what it sends, so that every byte it
// received reaches the log file and the monitor.
void StopWorker(TrelvaniCore& core) {
  CLoggerManager& worker = core.GetLoggerManager();
  worker.RequestStop();
  while (!worker.HasEnded()) core.Channel().DispatchPendingMessages(kStopDispatchWait);
  worker.Stop();
}

}  // namespace

int RunScriptCommand(const RunOptions& options) {
  TrelvaniCore core(PrintOpenFailure);
  // Before the worker starts, so that no thread but the watcher takes them.
  const StopSignalWatcher signals([&core] { core.Channel().WakeUserInterface(); });
  RunWindow window(core.GetEngine(), core.LoggingFile());
  core.Channel().AttachMainWindow(window);
  struct Detach {
    MainWindowChannel& channel;
    ~Detach() { channel.DetachMainWindow(); }
  } detachOnReturn{core.Channel()};

  if (core.GetCommunication().Open(options.port) == CCommunication::RESULT_OPEN_FAILED) return kExitUsage;
  core.GetCommunication().ApplyDcb(options.settings);
  std::vector<std::string> listing;
  core.OpenScript(options.script, listing);
  if (options.strict && !window.StatusTexts().empty()) return kExitScriptMessages;
  if (!StartLoggingIfAsked(core.LoggingFile(), options.logDir)) return kExitIoError;

  core.GetEngine().EngineStart();
  core.StartWorker();
  const int status = ServeUntilDone(core, window, options, signals);
  if (core.GetEngine().EngineIsRunning()) core.GetEngine().EngineStop();
  StopWorker(core);
  core.GetCommunication().Close();
  core.LoggingFile().StopLogging();
  window.Lines().Finish();

  // Each file asked for is written, also when one before failed.
  const bool monitorSaved = SaveTextLinesIfAsked(options.monFile, ListedTexts(window.Lines()));
  const bool listingSaved = SaveTextLinesIfAsked(options.codFile, listing);
  const bool messagesSaved = SaveTextLinesIfAsked(options.errFile, window.StatusTexts());
  return monitorSaved && listingSaved && messagesSaved ? status : kExitIoError;
}

}  // namespace trelvani
