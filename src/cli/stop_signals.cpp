#include "cli/stop_signals.h"

#include <cstdio>
#include <cstdlib>

#include "cli/exit_codes.h"

namespace trelvani {

StopSignalWatcher::EndingAtOnce::EndingAtOnce(StopSignalWatcher& watcher) : watcher_(watcher) {
  watcher_.endAtOnce_ = true;
  // A signal the watcher recorded before it could see the flag.
  if (const int signal = watcher_.Caught(); signal != 0) EndProcess(signal);
}

void StopSignalWatcher::EndProcess(int signal) {
  std::fflush(stderr);
  std::_Exit(kExitSignalBase + signal);
}

}  // namespace trelvani
