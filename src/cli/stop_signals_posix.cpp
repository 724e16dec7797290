#include <pthread.h>
#include <signal.h>

#include <thread>

#include "cli/stop_signals.h"

namespace trelvani {
namespace {

// A closed terminal (SIGHUP) and Ctrl-\\ (SIGQUIT) end a run as SIGINT and
// SIGTERM do, with everything received recorded.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kStopSignals) sigaddset(&signals, signal);
  return signals;
}

void Ignore(int) {}

}  // namespace

struct StopSignalWatcher::Platform {
  std::atomic<bool> ending{false};
  std::thread watcher;
};

StopSignalWatcher::StopSignalWatcher(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)), platform_(std::make_unique<Platform>()) {
  // A shell starts background jobs with SIGINT ignored, and an ignored signal
  // is dropped even while blocked: give them all a handler first (never
  // called, since they stay blocked).
  struct sigaction action {};
  action.sa_handler = Ignore;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  platform_->watcher = std::thread([this] {
    const sigset_t waitedFor = StopSignals();
    for (;;) {
      int signal = 0;
      if (sigwait(&waitedFor, &signal) != 0 || platform_->ending) return;
      Deliver(signal);
    }
  });
}

StopSignalWatcher::~StopSignalWatcher() {
  platform_->ending = true;
  // Wakes the watcher's sigwait, for which SIGTERM stays blocked: it ends
  // the thread's wait, not the thread or the process.
  pthread_kill(platform_->watcher.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  platform_->watcher.join();
}

}  // namespace trelvani
