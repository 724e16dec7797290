// `trelvani-cli run`: opens a port, runs a script on it until the script ends,
// a time-out passes, the user interrupts or the port goes away (unless it is
// to be waited for), printing the monitor lines on stdout and the status
// texts on stderr.
#pragma once

#include <optional>
#include <string>

#include "cli/console_line.h"
#include "link/communication.h"
#include "port/dcb.h"
#include "recording/log_monitor.h"

namespace trelvani {

struct RunOptions {
  std::string port;
  Dcb settings = DefaultDcb();
  std::string settingsText;       // as given, for messages; empty: the default
  std::string logDir;             // empty: no logging
  std::optional<double> timeout;  // seconds (infinity: no limit)
  std::string monFile;            // empty: not written
  std::string codFile;
  std::string errFile;
  std::string script;
  bool strict = false;             // a script with compile messages is not run
  bool reconnect = false;          // a lost port is waited for and opened again; the run goes on
  std::optional<double> waitPort;  // seconds a port that is not there at the start is waited for
  std::optional<bool> dtr;         // DTR raised or dropped once the port is open, before the script starts
  bool timestamps = false;         // each monitor line starts with the time of its first byte
  std::uint32_t lineGapMs = CLogMonitor::kDefaultLineGapMs;  // with timestamps: a silence that starts a new line
  bool console = false;                                      // each line read from stdin is sent (console_line.h)
  ConsoleEncoding encoding = ConsoleEncoding::kShiftJis;
  ConsoleLineEnd lineEnd = ConsoleLineEnd::kNone;
  bool raw = false;       // stdout gets the received bytes as they are instead of the monitor lines
  std::string junitFile;  // empty: no JUnit report (junit_report.h)
  SendPacing pacing;      // the pauses of every send of the run, the script's and the console's
};

// Exit status (exit_codes.h): 0 the script ended, or the status of the EXIT
// that ended it; 1 a strict run's script gave compile messages; 2 the script
// cannot be read, the port cannot be opened or refuses the line settings or
// DTR; 3 a
// file or stdout/stderr could not be written, a received byte or a monitor
// line could not be recorded, the log file was removed, or the worker failed;
// 4 the port was lost (without `reconnect`); 124 the time-out passed; 128 + n
// a stop signal (130 SIGINT, 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT), also
// while the port is waited for or opened; 141 the reader of stdout or stderr
// went away. A recording failure (3) outranks 0, an EXIT status, 124 and 4;
// a stop signal and 141 keep theirs. A JUnit report asked for is written
// whatever the status, also before the script starts; one that cannot be
// written counts as a recording failure.
int RunScriptCommand(const RunOptions& options);

}  // namespace trelvani
