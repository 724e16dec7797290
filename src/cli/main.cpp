// trelvani-cli: the headless face of Trelvani.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/compile_command.h"
#include "cli/exit_codes.h"
#include "cli/line_gap_option.h"
#include "cli/line_settings.h"
#include "cli/named_value_option.h"
#include "cli/process_start.h"
#include "cli/run_command.h"
#include "cli/standard_streams.h"
#include "cli/timeout_option.h"
#include "cli/transfer_command.h"
#include "port/port_list.h"

namespace {

// The parser writes into these members: options are bound to them by reference when they are
// added, so the object must exist before that and outlive the parse. The three run values kept as
// text here are converted later, by RunWithCheckedOptions.
struct Commands {
  trelvani::CompileOptions compile;
  trelvani::RunOptions run;
  std::string runTimeout;
  std::string runWaitPort;
  // No value means the option was left out, and the run then keeps its default gap. The two texts
  // above show the same by being empty, which works because RefuseEmptyValues turns away an empty
  // value that was given.
  std::optional<std::string> runLineGap;
  trelvani::TransferCommands transfer;
};

void AddCompileCommand(CLI::App& app, trelvani::CompileOptions& options) {
  CLI::App* compile = app.add_subcommand("compile", "Compile a script; print its listing and its messages");
  compile->add_option("--cod", options.codFile, "Also write the listing to FILE (CR LF lines)")->type_name("FILE");
  compile->add_option("--err", options.errFile, "Also write the messages to FILE (CR LF lines)")->type_name("FILE");
  compile->add_option("SCRIPT", options.script, "The script file")->required();
}

// A pause longer than this is no pacing but a mistake.
constexpr std::uint32_t kLongestSendDelayMs = 60000;

// A whole number of milliseconds up to kLongestSendDelayMs.
CLI::Validator SendDelay() {
  // The 0u gives both bounds the same unsigned type, which the Range template needs to deduce it.
  return CLI::Range(0u, kLongestSendDelayMs);
}

// Only the encoding and the line end depend on --console. The delays and --raw stand alone, since
// the script's own bytes are paced and received bytes arrive without a console too.
void AddConsoleOptions(CLI::App& run, trelvani::RunOptions& options) {
  using trelvani::ConsoleEncoding;
  using trelvani::ConsoleLineEnd;
  // Kept so that the options below can name it in needs(), which makes CLI11 refuse them when
  // --console is not given.
  CLI::Option* console =
      run.add_flag("--console", options.console,
                   "Send each line read from stdin, as the desktop console's Send; a line that starts with ':' "
                   "gives hex bytes (:0D 0A). The end of stdin does not end the run");
  trelvani::AddNamedValueOption<ConsoleEncoding>(
      run, "--encoding", options.encoding, {{"sjis", ConsoleEncoding::kShiftJis}, {"utf8", ConsoleEncoding::kUtf8}},
      "With --console: the encoding lines are sent in (default sjis)")
      ->needs(console);
  trelvani::AddNamedValueOption<ConsoleLineEnd>(run, "--line-end", options.lineEnd,
                                                {{"none", ConsoleLineEnd::kNone},
                                                 {"cr", ConsoleLineEnd::kCr},
                                                 {"lf", ConsoleLineEnd::kLf},
                                                 {"crlf", ConsoleLineEnd::kCrLf}},
                                                "With --console: what follows each text line (default none)")
      ->needs(console);
  run.add_option("--char-delay", options.pacing.charDelayMs,
                 "Pause MS milliseconds after each byte sent, the script's and the console's (default 0)")
      ->type_name("MS")
      ->check(SendDelay());
  run.add_option("--line-delay", options.pacing.lineDelayMs,
                 "Pause MS milliseconds more after each CR or LF sent (default 0)")
      ->type_name("MS")
      ->check(SendDelay());
  run.add_flag("--raw", options.raw,
               "Write the received bytes to stdout as they are, instead of the monitor lines (--mon still gets them)");
}

void AddRunCommand(CLI::App& app, trelvani::RunOptions& options, std::string& timeout, std::string& waitPort,
                   std::optional<std::string>& lineGap) {
  CLI::App* run = app.add_subcommand("run", "Run a script on a port until it ends; print the monitor lines");
  run->add_option("--port", options.port,
                  "Port name: loopback, ttyUSB0, COM1, a path, rfc2217://HOST:PORT or tcp://HOST:PORT")
      ->required();
  run->add_option("--settings", options.settingsText, "Line settings BAUD,BITS,PARITY,STOP[,FLOW] (default 9600,8,N,1)")
      ->type_name("SETTINGS");
  run->add_option("--log-dir", options.logDir, "Record received bytes into numbered files in DIR")->type_name("DIR");
  run->add_option("--timeout", timeout, "Stop after this many seconds (exit status 124)")->type_name("SECONDS");
  run->add_flag("--strict", options.strict, "Do not run a script that gives compile messages (exit status 1)");
  run->add_flag("--reconnect", options.reconnect,
                "When the port goes away, keep running and open it again once it is back under its name");
  run->add_option("--wait-port", waitPort, "Wait up to this many seconds for a port that is not there yet")
      ->type_name("SECONDS");
  trelvani::AddNamedValueOption<bool>(*run, "--dtr", options.dtr, {{"on", true}, {"off", false}},
                                      "Raise (on) or drop (off) DTR once the port is open, before the script starts");
  run->add_flag("--timestamps", options.timestamps,
                "Start each monitor line with the local time its first byte was received or sent (HH:MM:SS.mmm)");
  run->add_option("--line-gap", lineGap,
                  "A monitor line still being filled is written out after a silence of more than MS milliseconds "
                  "when stdout is no terminal; with --timestamps a new line also starts after it (default 100)")
      ->type_name("MS");
  AddConsoleOptions(*run, options);
  run->add_option("--junit", options.junitFile,
                  "Write a JUnit XML report of the run to FILE, also when it ends by a signal, a lost port or the "
                  "time-out")
      ->type_name("FILE");
  run->add_option("--mon", options.monFile, "Also write the monitor lines to FILE")->type_name("FILE");
  run->add_option("--cod", options.codFile, "Also write the listing to FILE")->type_name("FILE");
  run->add_option("--err", options.errFile, "Also write the messages to FILE")->type_name("FILE");
  // A name without a leading dash makes this a positional argument.
  run->add_option("SCRIPT", options.script, "The script file")->required();
}

// An empty value (what an unset CI variable gives) is refused rather than
// taken as the option left out: a run without its time-out or its log. It is
// added as a transform, which CLI11 asks before the option's own checks, so
// an empty value is told as such and not as one outside a range or a list.
void RefuseEmptyValues(CLI::App& app) {
  // For a CLI11 validator, an empty result means that the value is accepted and any other text is
  // the error.
  const CLI::Validator nonEmpty([](const std::string& value) { return value.empty() ? "empty value" : ""; }, "");
  // The empty filter yields every subcommand; without an argument CLI11 would give only those
  // already parsed, and nothing has been parsed yet.
  for (CLI::App* command : app.get_subcommands({})) {
    for (CLI::Option* option : command->get_options()) {
      // Flags take no value and have a size of 0, so they are passed over.
      if (option->get_type_size_max() > 0) option->transform(nonEmpty);
    }
  }
}

// Prints one port per line, with a tab and the detail after the name when there is a detail. What
// PrintOnStdout returns becomes the exit status.
int ListPorts() {
  std::string list;
  for (const trelvani::SerialPortEntry& port : trelvani::ListSerialPorts()) {
    list += port.name;
    if (!port.detail.empty()) list += "\t" + port.detail;
    list += "\n";
  }
  return trelvani::PrintOnStdout(list);
}

// A number of seconds given as `text` (none when empty); false, with the
// problem told, for a value that is not one.
bool ParseSecondsOption(const char* option, const std::string& text, std::optional<double>& seconds) {
  // Empty text can only mean that the option was left out, so it succeeds and leaves `seconds`
  // untouched.
  if (text.empty()) return true;
  std::string error;
  seconds = trelvani::ParseTimeout(text, error);
  if (!seconds) std::fprintf(stderr, "%s %s: %s\n", option, text.c_str(), error.c_str());
  return seconds.has_value();
}

// The values CLI11 takes as text, checked as the run needs them.
int RunWithCheckedOptions(Commands& commands) {
  trelvani::RunOptions& run = commands.run;
  // ParseLineSettings takes any text already in `error` as a failure, so it has to get this string
  // while it is still empty.
  std::string error;
  // Without --settings, run.settings keeps the value it was created with.
  if (!run.settingsText.empty()) {
    const auto settings = trelvani::ParseLineSettings(run.settingsText, error);
    if (!settings) {
      std::fprintf(stderr, "--settings %s: %s\n", run.settingsText.c_str(), error.c_str());
      return trelvani::kExitUsage;
    }
    run.settings = *settings;
  }
  // The || stops at the first failure, so with both values wrong only --timeout is told.
  if (!ParseSecondsOption("--timeout", commands.runTimeout, run.timeout) ||
      !ParseSecondsOption("--wait-port", commands.runWaitPort, run.waitPort)) {
    return trelvani::kExitUsage;
  }
  if (commands.runLineGap) {
    const std::optional<std::uint32_t> gap = trelvani::ParseLineGap(*commands.runLineGap, error);
    if (!gap) {
      std::fprintf(stderr, "--line-gap %s: %s\n", commands.runLineGap->c_str(), error.c_str());
      return trelvani::kExitUsage;
    }
    run.lineGapMs = *gap;
  }
  return trelvani::RunScriptCommand(run);
}

// The parse has already made sure that one subcommand was given. The transfer commands are asked
// last, as they look for their own subcommands; kExitUsage is the answer if none of them was
// chosen either.
int RunChosenCommand(const CLI::App& app, Commands& commands) {
  if (app.got_subcommand("compile")) return trelvani::RunCompileCommand(commands.compile);
  if (app.got_subcommand("run")) return RunWithCheckedOptions(commands);
  if (app.got_subcommand("ports")) return ListPorts();
  return trelvani::RunTransferCommandIfGiven(commands.transfer).value_or(trelvani::kExitUsage);
}

int RunCommandLine(int argc, char** argv) {
  trelvani::PrepareStandardStreams();
  CLI::App app{"Trelvani: watch and drive a serial port with scripts", "trelvani-cli"};
  // Options start with "-" everywhere, so that "/path" is a path on Windows too.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("trelvani-cli ") + TRELVANI_VERSION);
  // Exactly one subcommand must be given; none, or more than one, is a parse error.
  app.require_subcommand(1);

  Commands commands;
  AddCompileCommand(app, commands.compile);
  AddRunCommand(app, commands.run, commands.runTimeout, commands.runWaitPort, commands.runLineGap);
  app.add_subcommand("ports", "List the serial ports found, and loopback");
  trelvani::AddTransferCommands(app, commands.transfer);
  // Has to follow the last command added, because it visits only the commands and options that
  // exist by now.
  RefuseEmptyValues(app);

  try {
    std::vector<std::string> arguments = trelvani::Utf8Arguments(argc, argv);
    std::reverse(arguments.begin(), arguments.end());  // CLI11 takes them last first
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    // --help and --version also arrive here as a ParseError. exit() prints the matching text and
    // returns 0 for those two; CLI11's other codes are folded into kExitUsage, so that its own
    // numbers never become the exit status.
    return app.exit(error) == 0 ? trelvani::kExitOk : trelvani::kExitUsage;
  }
  return RunChosenCommand(app, commands);
}

// The system refused something the command needed (memory, a thread, a file
// system query): said once, with a status of its own, not an abort.
int RunCommandLineReportingFailures(int argc, char** argv) {
  // Command line errors are dealt with inside RunCommandLine and do not get this far. An exception
  // not derived from std::exception would still pass through.
  try {
    return RunCommandLine(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trelvani-cli: %s\n", error.what());
    return trelvani::kExitSystemError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  trelvani::PrepareStandardStreams();
  // The command runs to its end first, being the argument. Its status then goes through
  // FinishStandardStreams, whose result is what the process exits with, so an early exit elsewhere
  // would skip that step.
  return trelvani::FinishStandardStreams(RunCommandLineReportingFailures(argc, argv));
}
