#include <pthread.h>
#include <signal.h>

#include "cli/stop_signals.h"

namespace trelvani {
namespace {

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

void Ignore(int) {}

}  // namespace

StopSignalWatcher::StopSignalWatcher(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  // A shell starts background jobs with SIGINT ignored, and an ignored signal
  // is dropped even while blocked: give both a handler first (never called,
  // since they stay blocked).
  struct sigaction action {};
  action.sa_handler = Ignore;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  watcher_ = std::thread([this] {
    const sigset_t waitedFor = StopSignals();
    for (;;) {
      int signal = 0;
      if (sigwait(&waitedFor, &signal) != 0 || ending_) return;
      caught_ = signal;
      onSignal_();
    }
  });
}

StopSignalWatcher::~StopSignalWatcher() {
  ending_ = true;
  // Wakes the watcher's sigwait, for which SIGTERM stays blocked: it ends
  // the thread's wait, not the thread or the process.
  pthread_kill(watcher_.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  watcher_.join();
}

}  // namespace trelvani
