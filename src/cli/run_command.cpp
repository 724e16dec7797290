#include "cli/run_command.h"

#include <chrono>
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/output_files.h"
#include "cli/output_stream.h"
#include "cli/run_window.h"
#include "cli/script_file.h"
#include "cli/stop_signals.h"
#include "cli/timeout_option.h"
#include "setup/notice_handlers.h"
#include "setup/trelvani_core.h"

namespace trelvani {
namespace {

using Clock = std::chrono::steady_clock;

// The run is served by events (notices, the engine's end, a signal, the
// output streams); this is only how long a wait may last at most.
constexpr auto kLongestWait = std::chrono::seconds(1);
// The worker ends within milliseconds of a stop (a stuck write is
// abandoned); this only guards against waiting for ever.
constexpr auto kWorkerStopLimit = std::chrono::seconds(2);
// How long a stopped run still gives a slow reader before the lines left
// are abandoned, per stream.
constexpr auto kStoppedDrainLimit = std::chrono::milliseconds(200);

void PrintOpenFailure(std::string_view text, std::string_view reason) {
  std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(text.size()), text.data(), static_cast<int>(reason.size()),
               reason.data());
}

// The settings the device refuses end the run before it starts, with the
// settings named, instead of a run at settings nobody asked for.
void ReportRefusedSettings(const RunOptions& options) {
  const std::string settings = options.settingsText.empty() ? "9600,8,N,1" : options.settingsText;
  std::fprintf(stderr, "%s --settings %s: the device refuses these line settings\n",
               SettingsRefusedText(options.port).c_str(), settings.c_str());
}

bool ApplyLineSettings(CCommunication& port, const RunOptions& options) {
  if (port.ApplyDcb(options.settings) == CCommunication::RESULT_OK) return true;
  ReportRefusedSettings(options);
  return false;
}

// Opening a script sets one stop bit unless it asks for two; stop bits given
// with --settings hold for a script that does not ask for two.
bool KeepStopBitsOfSettings(TrelvaniCore& core, const RunOptions& options) {
  if (core.Registers().Word(REG_STOPBITS) == 2 || options.settings.StopBits == kOneStopBit) return true;
  if (core.GetCommunication().SetStopBits(options.settings.StopBits) == CCommunication::RESULT_OK) return true;
  ReportRefusedSettings(options);
  return false;
}

// Told after the script's messages, through the same stream.
bool StartLoggingIfAsked(CLoggingFile& loggingFile, const std::string& folder, RunWindow& window) {
  if (folder.empty()) return true;
  loggingFile.SetFolder(folder);
  if (loggingFile.StartLogging(0) == CLoggingFile::RESULT_OK) return true;
  window.PrintError(LogStartFailureText(loggingFile));
  return false;
}

// A script that ended by EXIT gives its status; one that ran to its end, 0.
int ScriptEndStatus(const Engine& engine) {
  const int exitStatus = engine.ExitStatus();
  return exitStatus >= 0 ? exitStatus : kExitOk;
}

// What one run holds besides the core, and what it has to tell at the end.
class Run {
 public:
  explicit Run(TrelvaniCore& core)
      : core_(core),
        out_(StandardStream::kOutput, OutputStream::kDefaultCapacity, [&core] { core.Channel().WakeUserInterface(); }),
        err_(StandardStream::kError, OutputStream::kDefaultCapacity, [&core] { core.Channel().WakeUserInterface(); }),
        window_(core.GetEngine(), core.LoggingFile(), out_, err_) {
    core_.Channel().AttachMainWindow(window_);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { core_.Channel().DetachMainWindow(); }

  RunWindow& Window() { return window_; }

  // Plays the user-interface thread until the script ends, the time-out
  // passes, a stop signal arrives, a reader goes away, the port is lost or
  // the worker fails; returns the exit status that says which.
  int ServeUntilDone(const RunOptions& options, const StopSignalWatcher& signals) {
    const Clock::time_point deadline =
        options.timeout ? TimeoutDeadline(Clock::now(), *options.timeout) : Clock::time_point::max();
    for (;;) {
      const auto left = deadline - Clock::now();
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(left, kLongestWait));
      // Lines reach a reader on the other end of a pipe as they are finished,
      // with one hand-over for everything a batch brought.
      if (core_.Channel().DispatchPendingMessages(std::max(wait, std::chrono::milliseconds(1))) > 0) {
        NoteSkipped(window_.Lines().Flush());
      }
      if (const int signal = signals.Caught(); signal != 0) return kExitSignalBase + signal;
      if (out_.ReaderGone() || err_.ReaderGone()) return kExitReaderGone;
      // A lost port ends the run, unless the worker is to wait for it to come back.
      if (!options.reconnect && core_.GetCommunication().Lost()) return kExitPortLost;
      if (core_.GetLoggerManager().HasEnded()) return kExitIoError;  // the worker failed: it said why
      if (!core_.GetEngine().EngineIsRunning()) return ScriptEndStatus(core_.GetEngine());
      if (Clock::now() >= deadline) return kExitTimeout;
    }
  }

  // Stops the worker with everything it received recorded and shown, then
  // closes the port and the log file and prints the last line.
  void Stop() {
    if (core_.GetEngine().EngineIsRunning()) core_.GetEngine().EngineStop();
    if (!core_.StopWorker(kWorkerStopLimit)) core_.Channel().DetachMainWindow();
    core_.GetCommunication().Close();
    if (core_.LoggingFile().StopLogging() == CLoggingFile::RESULT_FILE_REMOVED) {
      window_.ReportLogFileError(LogWriteFailureText(core_.LoggingFile()));
    }
    NoteSkipped(window_.Lines().Finish());
  }

  // Tells what could not be recorded; kExitIoError for a run that would have
  // ended with 0 when anything could not.
  int ReportRecording(int status) {
    const std::uint64_t lost = core_.LoggingFile().LostByteCount();
    if (lost > 0) Report(std::to_string(lost) + " received bytes were not recorded in the log");
    return lost > 0 || window_.RecordingFailed() ? Worse(status, kExitIoError) : status;
  }

  // Lets the streams write what they hold: all of it for a run that ended by
  // itself (unless a stop signal comes meanwhile), a moment's worth for a
  // stopped one. Then what could not be written is told.
  int FinishOutput(int status, const StopSignalWatcher& signals) {
    const bool stopped = signals.Caught() != 0 || out_.ReaderGone() || err_.ReaderGone();
    Drain(out_, signals, stopped);
    if (const std::uint64_t lines = out_.LinesNotWritten(); lines > 0) {
      Report("stdout was too slow: " + std::to_string(lines) + " monitor lines were not written");
    }
    status = OutputStatus(out_, "stdout", status);
    Drain(err_, signals, stopped);
    return OutputStatus(err_, "stderr", status);
  }

  void Report(const std::string& text) { window_.PrintError("trelvani-cli: " + text); }

 private:
  static int Worse(int status, int failure) { return status == kExitOk ? failure : status; }

  // Told when a run of skipped lines begins; the total comes at the end.
  void NoteSkipped(std::size_t skipped) {
    if (skipped > 0 && !skipping_) Report("stdout is too slow: skipping monitor lines");
    skipping_ = skipped > 0;
  }

  void Drain(OutputStream& stream, const StopSignalWatcher& signals, bool stopped) {
    stream.AwaitSettled();
    Clock::time_point giveUpAt = stopped ? Clock::now() + kStoppedDrainLimit : Clock::time_point::max();
    while (!stream.Settled() && Clock::now() < giveUpAt) {
      if (!stopped && signals.Caught() != 0) {
        stopped = true;
        giveUpAt = Clock::now() + kStoppedDrainLimit;
      }
      core_.Channel().DispatchPendingMessages(std::chrono::ceil<std::chrono::milliseconds>(
          std::min<Clock::duration>(giveUpAt - Clock::now(), kLongestWait)));
    }
    stream.Abandon();
  }

  // The failure of a stream is told on stderr; stderr's own cannot be.
  int OutputStatus(const OutputStream& stream, const char* name, int status) {
    if (stream.ReaderGone()) return Worse(status, kExitReaderGone);
    if (stream.Failure().empty()) return status;
    Report(std::string(name) + ": " + stream.Failure());
    return Worse(status, kExitIoError);
  }

  TrelvaniCore& core_;
  OutputStream out_;
  OutputStream err_;
  RunWindow window_;
  bool skipping_ = false;
};

// A port that is not there yet is looked for as the worker looks for a lost
// one, until it opens, the time is up or a stop signal comes (its status then;
// kExitOk otherwise). A port that is there but would not open (busy, say) is
// told as soon as a look finds it so, and once: when the time is up so, that
// ends the run. A port still away is left to the open that follows, which
// says why.
int AwaitPort(TrelvaniCore& core, const RunOptions& options, const StopSignalWatcher& signals) {
  CCommunication& port = core.GetCommunication();
  const SteadyMillisecondClock clock;
  const Clock::time_point deadline = TimeoutDeadline(Clock::now(), *options.waitPort);
  port.AwaitPort(options.port);
  bool failureTold = false;  // the last look found the port there but failing, and that was told
  for (;;) {
    const CCommunication::Reopened look = port.ReopenWhenDue(clock);
    if (!look.text.empty()) std::fprintf(stderr, "%s\n", look.text.c_str());
    if (look.result != CCommunication::ReopenResult::kNotDue) {
      failureTold = look.result == CCommunication::ReopenResult::kFailed;
    }
    if (port.IsOpen()) break;
    if (Clock::now() >= deadline) {
      port.Close();
      return failureTold ? kExitUsage : kExitOk;
    }
    if (const int signal = signals.Caught(); signal != 0) return kExitSignalBase + signal;
    const auto untilLook = std::chrono::milliseconds(port.MsUntilReopen(clock).value_or(0));
    const auto wait = std::min<Clock::duration>({untilLook, deadline - Clock::now(), kLongestWait});
    // The stop signals' watcher wakes this wait.
    core.Channel().DispatchPendingMessages(
        std::max(std::chrono::ceil<std::chrono::milliseconds>(wait), std::chrono::milliseconds(1)));
  }
  return kExitOk;
}

// The port, waited for when asked; kExitOk, or the status that ends the run.
int OpenPort(TrelvaniCore& core, const RunOptions& options, const StopSignalWatcher& signals) {
  CCommunication& port = core.GetCommunication();
  port.SetReconnect(options.reconnect);
  if (options.waitPort) {
    if (const int status = AwaitPort(core, options, signals); status != kExitOk) return status;
  }
  if (port.IsOpen()) return kExitOk;
  return port.Open(options.port) == CCommunication::RESULT_OPEN_FAILED ? kExitUsage : kExitOk;
}

// Opens the port and the script, runs it and saves the files asked for;
// returns the exit status so far. Whatever it printed is still on its way.
int OpenAndRun(TrelvaniCore& core, Run& run, const RunOptions& options, const StopSignalWatcher& signals) {
  if (const int status = OpenPort(core, options, signals); status != kExitOk) return status;
  if (!ApplyLineSettings(core.GetCommunication(), options)) return kExitUsage;
  std::vector<std::string> listing;
  core.OpenScript(options.script, listing);
  if (!KeepStopBitsOfSettings(core, options)) return kExitUsage;
  if (options.strict && !run.Window().StatusTexts().empty()) return kExitScriptMessages;
  if (!StartLoggingIfAsked(core.LoggingFile(), options.logDir, run.Window())) return kExitIoError;
  if (options.timestamps) core.ShowMonitorTimes(run.Window(), true, options.lineGapMs);

  core.GetEngine().EngineStart();
  int status = kExitIoError;
  if (core.StartWorker()) {
    status = run.ServeUntilDone(options, signals);
  } else {
    run.Report("the worker thread could not be started");
  }
  run.Stop();
  status = run.ReportRecording(status);

  // Each file asked for is written, also when one before failed.
  const ProblemReporter report = [&run](const std::string& text) { run.Report(text); };
  const bool monitorSaved = SaveTextLinesIfAsked(options.monFile, ListedTexts(run.Window().Lines()), report);
  const bool listingSaved = SaveTextLinesIfAsked(options.codFile, listing, report);
  const bool messagesSaved = SaveTextLinesIfAsked(options.errFile, run.Window().StatusTexts(), report);
  return !(monitorSaved && listingSaved && messagesSaved) && status == kExitOk ? kExitIoError : status;
}

}  // namespace

int RunScriptCommand(const RunOptions& options) {
  // A script that cannot be read ends the run before the port is touched.
  if (const std::string problem = ScriptFileProblem(options.script); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", options.script.c_str(), problem.c_str());
    return kExitUsage;
  }
  TrelvaniCore core(PrintOpenFailure);
  // Before any other thread starts, so that no thread but the watcher takes them.
  const StopSignalWatcher signals([&core] { core.Channel().WakeUserInterface(); });
  Run run(core);
  return run.FinishOutput(OpenAndRun(core, run, options, signals), signals);
}

}  // namespace trelvani
