// `trelvani-cli run`: opens a port, runs a script on it until the script ends,
// a time-out passes or the user interrupts, printing the monitor lines on
// stdout and the status texts on stderr.
#pragma once

#include <optional>
#include <string>

#include "link/dcb.h"

namespace trelvani {

struct RunOptions {
  std::string port;
  Dcb settings = DefaultDcb();
  std::string logDir;             // empty: no logging
  std::optional<double> timeout;  // seconds
  std::string monFile;            // empty: not written
  std::string codFile;
  std::string errFile;
  std::string script;
  bool strict = false;  // a script with compile messages is not run
};

// Exit status: 0 the script ended (or the status of the EXIT that ended it),
// 1 a strict run's script gave compile messages, 2 the port could not be
// opened, 3 a file could not be written, 124 the time-out passed, 130 SIGINT,
// 143 SIGTERM.
int RunScriptCommand(const RunOptions& options);

}  // namespace trelvani
