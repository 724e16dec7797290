#include <pthread.h>
#include <signal.h>

#include <thread>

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

struct StopSignalWatcher::Platform {
  std::atomic<bool> ending{false};
  std::thread watcher;
};

StopSignalWatcher::StopSignalWatcher(std::function<void()> onSignal)
    : onSignal_(std::move(onSignal)), platform_(std::make_unique<Platform>()) {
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
