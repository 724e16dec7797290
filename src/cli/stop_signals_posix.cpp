#include <signal.h>

#include "cli/stop_signals.h"

namespace trelvani {
namespace {

// A signal handler can only leave a flag behind.
volatile sig_atomic_t caughtSignal = 0;

void RememberSignal(int signal) {
  caughtSignal = signal;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = RememberSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int CaughtStopSignal() {
  return caughtSignal;
}

}  // namespace trelvani
