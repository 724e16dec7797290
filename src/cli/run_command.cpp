#include "cli/run_command.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "cli/console_input.h"
#include "cli/exit_codes.h"
#include "cli/junit_report.h"
#include "cli/line_settings.h"
#include "cli/output_stream.h"
#include "cli/report_file.h"
#include "cli/run_window.h"
#include "cli/script_file.h"
#include "cli/stop_signals.h"
#include "cli/timeout_option.h"
#include "platform/clock.h"
#include "platform/open_file.h"
#include "platform/utf8_path.h"
#include "setup/notice_handlers.h"
#include "setup/trelvani_core.h"

namespace trelvani {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The run is served by events (notices, the engine's end, the worker's end, a
// signal, the output streams, console lines); a silent run wakes only for
// the time-out. This only bounds a wait for a wake that never comes.
constexpr auto kLongestIdleWait = std::chrono::hours(1);
// How long a wait lasts at most while console bytes wait to be seen sent,
// so that a device that takes nothing lets the console go on
// (kConsoleStallLimit), and while the port is looked for.
constexpr auto kLongestWait = std::chrono::seconds(1);
// The worker ends within milliseconds of a stop (a stuck write is
// abandoned); this only guards against waiting for ever.
constexpr auto kWorkerStopLimit = std::chrono::seconds(2);
// How long a file transfer cut short by the run's end has to tell the peer
// (it lets the line settle for up to a second, then sends CAN CAN) before
// the worker that sends for it is stopped.
constexpr auto kTransferCancelLimit = std::chrono::seconds(3);
// The console's bytes handed to the worker and not yet sent, past which no
// more lines are handed over (and stdin, once its own bound is reached, is
// not read).
constexpr std::uint64_t kMostConsoleBytesUnsent = std::uint64_t{64} << 10;
// How long the console's bytes wait to be shown sent, once some bytes could
// not be sent, before they are taken as dropped: a device that took nothing
// for a while does not silence the console for good, and one that keeps
// failing lets at most kMostConsoleBytesUnsent more wait per this time.
constexpr auto kConsoleStallLimit = std::chrono::seconds(10);
// How long a run that was cut short still gives slow readers before the
// lines left are abandoned: the files and stdout together, then stderr.
constexpr auto kStoppedDrainLimit = std::chrono::milliseconds(200);

// How a run ended: whether its output is waited for, and what a recording
// failure does to its status.
enum class RunEnd {
  kBeforeScript,  // before the script started; the status says why (1, 2, 3, 5)
  kScriptEnded,   // the script ran to its end or gave its verdict with EXIT
  kCutShort,      // the time-out, a lost port or a failed worker ended it
  kStopped,       // a stop signal, or the reader of stdout or stderr went away
};

struct RunOutcome {
  int status = kExitOk;
  RunEnd end = RunEnd::kBeforeScript;
};

// A received byte, a monitor line or a message that could not be recorded
// outranks the script's verdict, the time-out and a lost port, so that a CI
// job can tell a complete record from a lost one; a stop signal and a reader
// that went away keep their 128 + n, and an end before the script its own.
int WithRecordingFailure(const RunOutcome& outcome) {
  return outcome.end == RunEnd::kScriptEnded || outcome.end == RunEnd::kCutShort ? kExitIoError : outcome.status;
}

// What an exit status of the run says, in words.
std::string StatusMeaning(int status) {
  switch (status) {
    case kExitOk:
      return "the script ended";
    case kExitScriptMessages:
      return "the script gave compile messages and was not run";
    case kExitUsage:
      return "a script, port or setting that cannot be used";
    case kExitIoError:
      return "something could not be recorded or written";
    case kExitPortLost:
      return "the port was lost";
    case kExitSystemError:
      return "the system refused what the run needed";
    case kExitTransferFailed:
      return "a file transfer failed";
    case kExitTimeout:
      return "the time-out passed";
    case kExitReaderGone:
      return "the reader of stdout or stderr went away";
    default:
      break;
  }
  if (status > kExitSignalBase) return "stopped by signal " + std::to_string(status - kExitSignalBase);
  return "exit status " + std::to_string(status);
}

// The script file's name without its folder and extension.
std::string ScriptName(const std::string& script) {
  const std::u8string stem = Utf8Path(script).stem().u8string();
  return std::string(stem.begin(), stem.end());
}

// A number of seconds as the command line writes it (1, 0.5, 120).
std::string SecondsText(double seconds) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
  return error == std::errc() ? std::string(text, end) : std::to_string(seconds);
}

// The report's part that needs no run: what was asked for, with `status`.
RunReport ReportOfOptions(const RunOptions& options, int status) {
  RunReport report;
  report.suiteName = ScriptName(options.script);
  report.properties = {{"script", options.script}, {"port", options.port}};
  report.status = status;
  report.statusMeaning = StatusMeaning(status);
  return report;
}

// Why an output file cannot be opened, in words a user can act on.
std::string OpenForWritingFailure(int error) {
  const std::string text = std::strerror(error);
  return error == ENXIO ? "no program reads this FIFO (" + text + ")" : text;
}

void PrintOpenFailure(std::string_view text, std::string_view reason) {
  std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(text.size()), text.data(), static_cast<int>(reason.size()),
               reason.data());
}

// The settings the device refuses end the run before it starts, with the
// settings named and the device's reason, instead of a run at settings
// nobody asked for.
void ReportRefusedSettings(const RunOptions& options, const CCommunication& port) {
  const std::string settings =
      options.settingsText.empty() ? "the default line settings 9600,8,N,1" : "--settings " + options.settingsText;
  std::string reason = port.RefusalReason();
  if (reason.empty()) reason = "the device refuses these line settings";
  std::fprintf(stderr, "%s %s: %s\n", SettingsRefusedText(options.port).c_str(), settings.c_str(), reason.c_str());
}

bool ApplyLineSettings(CCommunication& port, const RunOptions& options) {
  if (port.ApplyDcb(options.settings) == CCommunication::RESULT_OK) return true;
  ReportRefusedSettings(options, port);
  return false;
}

// Opening a script sets one stop bit unless it asks for two; stop bits given
// with --settings hold for a script that does not ask for two.
bool KeepStopBitsOfSettings(TrelvaniCore& core, const RunOptions& options) {
  if (core.ScriptStopBits() == kTwoStopBits || options.settings.StopBits == kOneStopBit) return true;
  if (core.GetCommunication().SetStopBits(options.settings.StopBits) == CCommunication::RESULT_OK) return true;
  ReportRefusedSettings(options, core.GetCommunication());
  return false;
}

// Told after the script's messages, through the same stream. A folder that
// is not there yet is made, with its parents, as mkdir -p does.
bool StartLoggingIfAsked(CLoggingFile& loggingFile, const std::string& folder, RunWindow& window) {
  if (folder.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(Utf8Path(folder), error);
  if (error) {
    window.PrintError("trelvani-cli: cannot make the log folder " + folder + ": " + error.message());
    return false;
  }
  loggingFile.SetFolder(folder);
  if (loggingFile.StartLogging(0) == CLoggingFile::RESULT_OK) return true;
  window.PrintError(LogStartFailureText(loggingFile));
  return false;
}

// The EX inputs a WAIT of the script waits to see on, named ("EX1, EX3"),
// or "": nothing sets them in the runner (they are the desktop program's EX
// buttons), so such a wait lasts until the time-out.
std::string AwaitedExInputs(const CompiledProgram& program) {
  constexpr std::uint8_t kExInputs[] = {SIG_EX1, SIG_EX2, SIG_EX3, SIG_EX4};
  std::uint8_t awaited = 0;
  for (const Instruction& instruction : program.instructions) {
    if (instruction.opcode == OP_WAIT_SIGNAL && SignalLevelOf(instruction.operand) == kWaitForOn) {
      awaited |= SignalMaskOf(instruction.operand);
    }
  }
  std::string names;
  for (std::size_t input = 0; input < std::size(kExInputs); ++input) {
    if ((awaited & kExInputs[input]) != 0) names += (names.empty() ? "EX" : ", EX") + std::to_string(input + 1);
  }
  return names;
}

// A script that ended by EXIT gives its status; one that a failed file
// transfer ended, 6; one that ran to its end, 0.
int ScriptEndStatus(const Engine& engine) {
  if (engine.Snapshot().transferFailed) return kExitTransferFailed;
  const int exitStatus = engine.ExitStatus();
  return exitStatus >= 0 ? exitStatus : kExitOk;
}

// An output file asked for with --mon, --cod or --err, written as the run
// goes by a stream of its own.
struct OutputFile {
  const char* option;
  std::string path;
  std::unique_ptr<OutputStream> stream;
};

// What one run holds besides the core, and what it has to tell at the end.
class Run {
 public:
  Run(TrelvaniCore& core, const RunOptions& options)
      : core_(core),
        out_(StandardStream::kOutput, OutputStream::kDefaultCapacity, WakeRun()),
        err_(StandardStream::kError, OutputStream::kDefaultCapacity, WakeRun()),
        window_(core.LoggingFile(), out_, err_),
        monFile_{"--mon", options.monFile, nullptr},
        codFile_{"--cod", options.codFile, nullptr},
        errFile_{"--err", options.errFile, nullptr},
        raw_(options.raw) {
    core_.Channel().AttachMainWindow(window_);
    window_.ShowTransferProgress(IsTerminal(StandardStream::kError));
    if (options.raw) {
      window_.PassReceivedBytesThrough();
      out_.CountBytes();
    } else if (IsTerminal(StandardStream::kOutput)) {
      window_.Lines().ShowUnfinishedLine();
    } else {
      lineGap_ = std::chrono::milliseconds(options.lineGapMs);
    }
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { core_.Channel().DetachMainWindow(); }

  RunWindow& Window() { return window_; }

  // Opens the output files asked for, each emptied or created, without
  // waiting for a reader of a FIFO; from now on the monitor lines and the
  // status texts are appended to theirs as they come. False, with each
  // failure told, when one cannot be opened.
  bool OpenOutputFiles() {
    bool opened = true;
    for (OutputFile* file : {&monFile_, &codFile_, &errFile_}) opened = Open(*file) && opened;
    if (!opened) return false;
    if (monFile_.stream) window_.Lines().AlsoWriteTo(*monFile_.stream);
    if (errFile_.stream) window_.AlsoWriteStatusTextsTo(*errFile_.stream);
    return true;
  }

  // Writes the listing into the --cod file, when asked for.
  void WriteListing(const std::vector<std::string>& listing) {
    if (!codFile_.stream) return;
    std::string lines;
    for (const std::string& line : listing) lines.append(line).append("\r\n");
    codFile_.stream->Put(lines);
  }

  // The script has just started: its processes are counted, and its time
  // runs from now.
  void NoteScriptStart(const Engine& engine) {
    startedAt_ = SteadyClock::now();
    for (const ProcessSlot& slot : engine.Snapshot().slots) processes_ += slot.pc != nullptr ? 1 : 0;
  }

  // The JUnit report of the run that ended with `status` after `outcome`.
  // `toldBefore` are the texts told before the window was there (why the
  // port would not open).
  RunReport ReportOfRun(const RunOptions& options, int status, const RunOutcome& outcome,
                        const std::vector<std::string>& toldBefore) {
    RunReport report = ReportOfOptions(options, status);
    const Engine& engine = core_.GetEngine();
    if (outcome.end == RunEnd::kScriptEnded && status == engine.ExitStatus()) {
      report.statusMeaning = "the script ended with #EXIT " + std::to_string(status);
    }
    if (startedAt_) {
      report.seconds = std::chrono::duration<double>(endedAt_ - *startedAt_).count();
      report.properties.emplace_back("settings", FormatLineSettings(core_.GetCommunication().LineSettings()));
      const EngineState state = engine.Snapshot();
      for (std::size_t process = 0; process < processes_; ++process) {
        report.processesRunning.push_back(state.slots[process].state != PS_IDLE);
      }
    }
    report.statusTexts = toldBefore;
    report.statusTexts.insert(report.statusTexts.end(), window_.StatusTexts().begin(), window_.StatusTexts().end());
    report.monitorLines = window_.Lines().LastLines(kReportedMonitorLines);
    return report;
  }

  // From now on the lines read from stdin are sent, as they come. Typed on
  // the terminal that shows the received bytes as they are (--raw), each
  // line's echo ends in a bare line feed: a CR after it takes the cursor
  // back to the start of the line, as the terminal's own output would.
  void StartConsole(const RunOptions& options) {
    returnAfterEachLine_ = options.raw && IsTerminal(StandardStream::kInput) && IsTerminal(StandardStream::kOutput);
    console_ = std::make_unique<ConsoleInput>(WakeRun());
  }

  // Plays the user-interface thread until the script ends, the time-out
  // passes, a stop signal arrives, a reader goes away, the port is lost or
  // the worker fails; returns the exit status that says which.
  RunOutcome ServeUntilDone(const RunOptions& options, const StopSignalWatcher& signals) {
    deadline_ =
        options.timeout ? TimeoutDeadline(SteadyClock::now(), *options.timeout) : SteadyClock::time_point::max();
    for (;;) {
      const auto untilLineEnds = EndLineAfterSilence();
      const auto left = deadline_ - SteadyClock::now();
      const auto longest =
          consoleUnsent_ > 0 ? SteadyClock::duration(kLongestWait) : SteadyClock::duration(kLongestIdleWait);
      const auto wait =
          std::chrono::ceil<std::chrono::milliseconds>(std::min<SteadyClock::duration>({left, longest, untilLineEnds}));
      // Lines reach a reader on the other end of a pipe as they are finished,
      // with one hand-over for everything a batch brought.
      if (core_.Channel().DispatchPendingMessages(std::max(wait, std::chrono::milliseconds(1))) > 0) {
        NoteSkipped(window_.Lines().Flush());
      }
      SendConsoleLines(options);
      if (const int signal = signals.Caught(); signal != 0) return {kExitSignalBase + signal, RunEnd::kStopped};
      if (out_.ReaderGone() || err_.ReaderGone()) return {kExitReaderGone, RunEnd::kStopped};
      // A lost port ends the run, unless the worker is to wait for it to come back.
      if (!options.reconnect && core_.GetCommunication().Lost()) return {kExitPortLost, RunEnd::kCutShort};
      // The worker failed: it said why.
      if (core_.GetLoggerManager().HasEnded()) return {kExitIoError, RunEnd::kCutShort};
      if (!core_.GetEngine().EngineIsRunning()) return {ScriptEndStatus(core_.GetEngine()), RunEnd::kScriptEnded};
      if (SteadyClock::now() >= deadline_) {
        Report("time-out after " + SecondsText(*options.timeout) + " s");
        return {kExitTimeout, RunEnd::kCutShort};
      }
    }
  }

  // Stops the worker with everything it received recorded and shown, then
  // closes the port and the log file and prints the last line.
  void Stop() {
    endedAt_ = SteadyClock::now();
    if (core_.GetEngine().EngineIsRunning()) core_.GetEngine().EngineStop();
    AwaitTransferCancel();
    if (!core_.StopWorker(kWorkerStopLimit)) core_.Channel().DetachMainWindow();
    core_.GetCommunication().Close();
    if (core_.LoggingFile().StopLogging() == CLoggingFile::RESULT_FILE_REMOVED) {
      window_.ReportLogFileError(LogWriteFailureText(core_.LoggingFile()));
    }
    NoteSkipped(window_.Lines().Finish());
  }

  // Lets the streams write what they hold, then tells what could not be
  // recorded or written and returns the final status. A run that ended by
  // itself waits for its readers (within the time-out, and until a stop
  // signal); one that was cut short gives them a moment.
  int Finish(RunOutcome outcome, const StopSignalWatcher& signals) {
    const bool waitForReaders = outcome.end == RunEnd::kBeforeScript || outcome.end == RunEnd::kScriptEnded;
    const SteadyClock::time_point giveUpAt = waitForReaders ? deadline_ : SteadyClock::now() + kStoppedDrainLimit;
    std::vector<OutputStream*> streams = {&out_};
    for (OutputFile* file : {&monFile_, &codFile_, &errFile_}) {
      if (file->stream) streams.push_back(file->stream.get());
    }
    Drain(streams, giveUpAt, waitForReaders, signals);
    bool failed = RecordingFailed();
    for (OutputFile* file : {&monFile_, &codFile_, &errFile_}) failed = FileFailed(*file) || failed;
    if (const std::uint64_t lost = out_.LinesNotWritten(); lost > 0) {
      Report("stdout was too slow: " + std::to_string(lost) + (raw_ ? " received bytes" : " monitor lines") +
             " were not written");
    }
    failed = StreamFailed(out_, "stdout") || failed;
    // stderr gets its moment even when the wait for stdout used up the time-out:
    // what it says last is why that wait was cut.
    const SteadyClock::time_point moment = SteadyClock::now() + kStoppedDrainLimit;
    Drain({&err_}, waitForReaders ? std::max(giveUpAt, moment) : moment, waitForReaders, signals);
    failed = StreamFailed(err_, "stderr") || failed;  // told nowhere
    // A reader that went away while the last lines were written.
    if ((out_.ReaderGone() || err_.ReaderGone()) && outcome.status == kExitOk) {
      outcome = {kExitReaderGone, RunEnd::kStopped};
    }
    return failed ? WithRecordingFailure(outcome) : outcome.status;
  }

  void Report(const std::string& text) { window_.PrintError("trelvani-cli: " + text); }

  // A transfer that the stop (or an EXIT) cut short tells the peer with the
  // worker's help, while its texts are handled.
  void AwaitTransferCancel() {
    const auto giveUpAt = SteadyClock::now() + kTransferCancelLimit;
    while (core_.GetEngine().TransferActive() && SteadyClock::now() < giveUpAt) {
      core_.Channel().DispatchPendingMessages(std::chrono::milliseconds(20));
    }
  }

 private:
  // Each line goes to the worker as the desktop console's Send does; it shows
  // as an S: line once it went out. A line that cannot be encoded, or is too
  // long, is told, and nothing of it is sent. Lines are handed over only
  // while the console's bytes not yet shown as sent stay under a bound, so
  // that a stdin faster than the port waits in its pipe, not in memory. Any
  // sent bytes count against them (the script's too, so that the console
  // never waits for bytes it miscounted). Bytes the worker could not send
  // are counted, never shown: while the port is away, every send is such at
  // once, and none are waited for; once a write failed and nothing was shown
  // sent for kConsoleStallLimit, those waited for are taken as dropped, so
  // that a device that took nothing for a while does not silence the
  // console for good.
  void SendConsoleLines(const RunOptions& options) {
    if (!console_) return;
    const std::uint64_t sent = window_.SentByteCount();
    const SteadyClock::time_point now = SteadyClock::now();
    if (sent != sentCounted_ || consoleUnsent_ == 0) lastSentSeenAt_ = now;
    consoleUnsent_ -= std::min<std::uint64_t>(consoleUnsent_, sent - sentCounted_);
    sentCounted_ = sent;
    CCommunication& port = core_.GetCommunication();
    const bool dropped = port.HasUnsentBytes() && now - lastSentSeenAt_ >= kConsoleStallLimit;
    if (!port.IsOpen() || dropped) consoleUnsent_ = 0;
    const std::uint64_t room = kMostConsoleBytesUnsent - std::min(consoleUnsent_, kMostConsoleBytesUnsent);
    for (const ConsoleLine& line : console_->TakeLines(static_cast<std::size_t>(room))) {
      ++consoleLines_;
      if (returnAfterEachLine_) {
        std::string carriageReturn = "\r";
        out_.Put(carriageReturn);
      }
      const ConsoleLineBytes encoded =
          line.tooLong ? ConsoleLineBytes{{}, "longer than " + std::to_string(kLongestConsoleLine) + " bytes"}
                       : EncodeConsoleLine(line.text, options.encoding, options.lineEnd);
      if (!encoded.refusal.empty()) {
        Report("console line " + std::to_string(consoleLines_) + " not sent: " + encoded.refusal);
      } else if (!encoded.bytes.empty()) {
        core_.GetCommunication().RequestSend(encoded.bytes);
        consoleUnsent_ += encoded.bytes.size();
      }
    }
    if (const std::string failure = console_->TakeFailure(); !failure.empty()) {
      Report("stdin: " + failure + "; the console sends no more lines");
    }
  }

  // Where stdout is no terminal, a line still being filled (a prompt) is
  // printed once the line gap has passed without a change, so that a reader
  // down the pipe sees it within a moment; the next bytes start a new line.
  // Returns how long until that is due.
  SteadyClock::duration EndLineAfterSilence() {
    if (!lineGap_) return SteadyClock::duration::max();
    PrintingMonitorList& lines = window_.Lines();
    const SteadyClock::time_point now = SteadyClock::now();
    if (lines.Changes() != changesSeen_) {
      changesSeen_ = lines.Changes();
      lastChangeAt_ = now;
    }
    if (!lines.HasUnfinishedLine()) return SteadyClock::duration::max();
    if (now < lastChangeAt_ + *lineGap_) return lastChangeAt_ + *lineGap_ - now;
    window_.EndUnfinishedLine();
    NoteSkipped(lines.Flush());
    return SteadyClock::duration::max();
  }

  std::function<void()> WakeRun() {
    return [&core = core_] { core.Channel().WakeUserInterface(); };
  }

  bool Open(OutputFile& file) {
    if (file.path.empty()) return true;
    const int descriptor = OpenForWriting(file.path.c_str());
    if (descriptor < 0) {
      Report("cannot write " + file.path + ": " + OpenForWritingFailure(errno));
      return false;
    }
    file.stream = std::make_unique<OutputStream>(descriptor, OutputStream::Descriptor::kOwned,
                                                 OutputStream::kDefaultCapacity, WakeRun());
    return true;
  }

  // Tells what the log could not take; true when anything was lost.
  bool RecordingFailed() {
    const std::uint64_t lost = core_.LoggingFile().LostByteCount();
    if (lost > 0) Report(std::to_string(lost) + " received bytes were not recorded in the log");
    return lost > 0 || window_.RecordingFailed();
  }

  // Tells what an output file did not get; true when that is anything.
  bool FileFailed(const OutputFile& file) {
    if (!file.stream) return false;
    const std::uint64_t lines = file.stream->LinesNotWritten();
    if (lines > 0)
      Report(std::string(file.option) + " " + file.path + ": " + std::to_string(lines) + " lines were not written");
    if (!file.stream->Failure().empty()) Report("cannot write " + file.path + ": " + file.stream->Failure());
    if (file.stream->ReaderGone()) Report("cannot write " + file.path + ": its reader went away");
    return lines > 0 || !file.stream->Failure().empty() || file.stream->ReaderGone();
  }

  // The failure of a stream is told on stderr; stderr's own cannot be.
  bool StreamFailed(const OutputStream& stream, const char* name) {
    if (stream.Failure().empty()) return false;
    Report(std::string(name) + ": " + stream.Failure());
    return true;
  }

  // Told when a run of skipped lines begins; the total comes at the end.
  void NoteSkipped(std::size_t skipped) {
    if (skipped > 0 && !skipping_)
      Report(raw_ ? "stdout is too slow: skipping received bytes" : "stdout is too slow: skipping monitor lines");
    skipping_ = skipped > 0;
  }

  // Waits until every stream has written what it holds, or `giveUpAt`, or
  // (while waiting for the readers) a stop signal cuts the wait to a moment;
  // then abandons what is left.
  void Drain(const std::vector<OutputStream*>& streams, SteadyClock::time_point giveUpAt, bool waitForReaders,
             const StopSignalWatcher& signals) {
    for (OutputStream* stream : streams) stream->AwaitSettled();
    const auto settled = [&streams] {
      return std::all_of(streams.begin(), streams.end(), [](const OutputStream* stream) { return stream->Settled(); });
    };
    while (!settled() && SteadyClock::now() < giveUpAt) {
      if (waitForReaders && signals.Caught() != 0) {
        waitForReaders = false;
        giveUpAt = std::min(giveUpAt, SteadyClock::now() + kStoppedDrainLimit);
      }
      core_.Channel().DispatchPendingMessages(std::chrono::ceil<std::chrono::milliseconds>(
          std::min<SteadyClock::duration>(giveUpAt - SteadyClock::now(), kLongestWait)));
    }
    for (OutputStream* stream : streams) stream->Abandon();
  }

  TrelvaniCore& core_;
  OutputStream out_;
  OutputStream err_;
  RunWindow window_;
  OutputFile monFile_;
  OutputFile codFile_;
  OutputFile errFile_;
  SteadyClock::time_point deadline_ = SteadyClock::time_point::max();  // the time-out, once the script runs
  bool skipping_ = false;
  const bool raw_;  // stdout gets the received bytes instead of the monitor lines
  // Without a terminal on stdout: the silence after which a line being
  // filled is printed, and the last change of the lines seen.
  std::optional<std::chrono::milliseconds> lineGap_;
  std::uint64_t changesSeen_ = 0;
  SteadyClock::time_point lastChangeAt_;
  std::unique_ptr<ConsoleInput> console_;   // with --console, once the worker runs
  std::uint64_t consoleLines_ = 0;          // read so far, for messages
  bool returnAfterEachLine_ = false;        // stdin and stdout are the terminal, which shows bytes as they are
  std::uint64_t consoleUnsent_ = 0;         // handed to the worker and not yet seen sent
  std::uint64_t sentCounted_ = 0;           // the window's sent bytes counted against them
  SteadyClock::time_point lastSentSeenAt_;  // when sent bytes last counted against them
  std::optional<SteadyClock::time_point> startedAt_;  // the script's start
  SteadyClock::time_point endedAt_;
  std::size_t processes_ = 0;  // of the script, at its start
};

// A device without modem lines takes DTR and says, once the worker polls it,
// that it had no effect; only a device that fails it ends the run.
bool SetDtrIfAsked(CCommunication& port, const RunOptions& options) {
  if (!options.dtr || port.SetDtr(*options.dtr) == CCommunication::RESULT_OK) return true;
  std::fprintf(stderr, "--dtr %s: the port did not take it [%s]\n", *options.dtr ? "on" : "off", options.port.c_str());
  return false;
}

// Told, and written in the report, when a stop signal ends the wait for the port.
constexpr char kStoppedWaitingText[] = "trelvani-cli: stopped while waiting for the port; the script never started";

// A port that is not there yet is looked for as the worker looks for a lost
// one, until it opens, the time is up or a stop signal comes (its status then;
// kExitOk otherwise). A port that is there but would not open (busy, say) is
// told as soon as a look finds it so, and once: when the time is up so, that
// ends the run. A port still away is left to the open that follows, which
// says why.
int AwaitPort(TrelvaniCore& core, const RunOptions& options, const StopSignalWatcher& signals) {
  CCommunication& port = core.GetCommunication();
  const SystemClock clock;
  const SteadyClock::time_point deadline = TimeoutDeadline(SteadyClock::now(), *options.waitPort);
  // A user at a terminal sees why nothing happens yet; a log gets no line.
  if (IsTerminal(StandardStream::kError)) {
    std::fprintf(stderr, "trelvani-cli: waiting up to %s s for %s\n", SecondsText(*options.waitPort).c_str(),
                 options.port.c_str());
  }
  port.AwaitPort(options.port);
  bool failureTold = false;  // the last look found the port there but failing, and that was told
  for (;;) {
    const CCommunication::Reopened look = port.ReopenWhenDue(clock);
    if (!look.text.empty()) std::fprintf(stderr, "%s\n", look.text.c_str());
    if (look.result != CCommunication::ReopenResult::kNotDue) {
      failureTold = look.result == CCommunication::ReopenResult::kFailed;
    }
    // A signal during the look that found the port still ends the wait with
    // its report: from here on, one would end the process at once.
    if (const int signal = signals.Caught(); signal != 0) return kExitSignalBase + signal;
    if (port.IsOpen()) break;
    if (SteadyClock::now() >= deadline) {
      port.Close();
      return failureTold ? kExitUsage : kExitOk;
    }
    const auto untilLook = std::chrono::milliseconds(port.MsUntilReopen(clock).value_or(0));
    const auto wait = std::min<SteadyClock::duration>({untilLook, deadline - SteadyClock::now(), kLongestWait});
    // The stop signals' watcher wakes this wait.
    core.Channel().DispatchPendingMessages(
        std::max(std::chrono::ceil<std::chrono::milliseconds>(wait), std::chrono::milliseconds(1)));
  }
  return kExitOk;
}

// The port, waited for when asked, with its line settings; kExitOk, or the
// status that ends the run. A stop signal during the wait ends it, and the
// run with its report; one during a look at the port is seen when the look
// is over. Then nothing has been received yet, and opening a network port (a
// name look-up, a connect, the server's first answers) cannot be cut short:
// a stop signal meanwhile ends the process at once.
int OpenPort(TrelvaniCore& core, const RunOptions& options, StopSignalWatcher& signals) {
  CCommunication& port = core.GetCommunication();
  port.SetReconnect(options.reconnect);
  port.SetSendPacing(options.pacing);
  if (options.waitPort) {
    if (const int status = AwaitPort(core, options, signals); status != kExitOk) return status;
  }
  const StopSignalWatcher::EndingAtOnce endingAtOnce(signals);
  if (!port.IsOpen() && port.Open(options.port) == CCommunication::RESULT_OPEN_FAILED) return kExitUsage;
  if (!ApplyLineSettings(port, options)) return kExitUsage;
  return SetDtrIfAsked(port, options) ? kExitOk : kExitUsage;
}

// Opens the port, the output files and the script, and runs it; returns how
// the run ended. Whatever it printed is still on its way.
RunOutcome OpenAndRun(TrelvaniCore& core, Run& run, const RunOptions& options, StopSignalWatcher& signals) {
  if (const int status = OpenPort(core, options, signals); status != kExitOk) return {status, RunEnd::kBeforeScript};
  if (!run.OpenOutputFiles()) return {kExitIoError, RunEnd::kBeforeScript};
  std::vector<std::string> listing;
  core.OpenScript(options.script, listing);
  run.WriteListing(listing);
  if (!KeepStopBitsOfSettings(core, options)) return {kExitUsage, RunEnd::kBeforeScript};
  if (options.strict && !run.Window().StatusTexts().empty()) return {kExitScriptMessages, RunEnd::kBeforeScript};
  if (!StartLoggingIfAsked(core.LoggingFile(), options.logDir, run.Window())) {
    return {kExitIoError, RunEnd::kBeforeScript};
  }
  if (options.timestamps) core.ShowMonitorTimes(run.Window(), true, options.lineGapMs);
  if (const std::string inputs = AwaitedExInputs(core.Program()); !inputs.empty()) {
    run.Report("the script waits for " + inputs + " to be on, which nothing sets here (they are the desktop " +
               "program's EX buttons): such a wait lasts until the time-out");
  }

  core.GetEngine().EngineStart();
  run.NoteScriptStart(core.GetEngine());
  RunOutcome outcome{kExitIoError, RunEnd::kCutShort};
  if (core.StartWorker()) {
    if (options.console) run.StartConsole(options);
    outcome = run.ServeUntilDone(options, signals);
  } else {
    run.Report("the worker thread could not be started");
  }
  run.Stop();
  return outcome;
}

// Writes the report; the status of the run, or a recording failure's when
// the report cannot be written.
int WriteReport(ReportFile& file, const RunReport& report, const RunOutcome& outcome) {
  const std::string failure = file.Replace(JunitXml(report));
  if (failure.empty()) return outcome.status;
  std::fprintf(stderr, "trelvani-cli: cannot write %s: %s\n", file.Path().c_str(), failure.c_str());
  return WithRecordingFailure(outcome);
}

int RunScript(const RunOptions& options, ReportFile* report) {
  // A script that cannot be read ends the run before the port is touched.
  if (const std::string problem = ScriptFileProblem(options.script); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", options.script.c_str(), problem.c_str());
    if (report == nullptr) return kExitUsage;
    RunReport scriptless = ReportOfOptions(options, kExitUsage);
    scriptless.statusTexts = {options.script + ": " + problem};
    return WriteReport(*report, scriptless, {kExitUsage, RunEnd::kBeforeScript});
  }
  std::vector<std::string> openFailures;  // for the report
  TrelvaniCore core([&openFailures](std::string_view text, std::string_view reason) {
    PrintOpenFailure(text, reason);
    openFailures.push_back(std::string(text) + " " + std::string(reason));
  });
  // Before any other thread starts, so that no thread but the watcher takes them.
  StopSignalWatcher signals([&core] { core.Channel().WakeUserInterface(); });
  Run run(core, options);
  std::optional<TerminalOutputAsWritten> rawTerminal;
  if (options.raw) rawTerminal.emplace();
  RunOutcome outcome = OpenAndRun(core, run, options, signals);
  // Only the wait for the port ends on a signal before the script starts.
  if (outcome.end == RunEnd::kBeforeScript && outcome.status > kExitSignalBase) {
    std::fprintf(stderr, "%s\n", kStoppedWaitingText);
    openFailures.emplace_back(kStoppedWaitingText);
  }
  outcome.status = run.Finish(outcome, signals);
  if (report == nullptr) return outcome.status;
  return WriteReport(*report, run.ReportOfRun(options, outcome.status, outcome, openFailures), outcome);
}

}  // namespace

int RunScriptCommand(const RunOptions& options) {
  if (options.junitFile.empty()) return RunScript(options, nullptr);
  ReportFile report(options.junitFile);
  if (const std::string problem = report.Prepare(); !problem.empty()) {
    std::fprintf(stderr, "trelvani-cli: cannot write %s: %s\n", options.junitFile.c_str(), problem.c_str());
    return kExitIoError;
  }
  return RunScript(options, &report);
}

}  // namespace trelvani
