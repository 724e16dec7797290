// Stop signals end a run cleanly instead of killing the process: SIGINT,
// SIGTERM, SIGHUP (a closed terminal) and SIGQUIT on POSIX, the console's
// control events (Ctrl+C, Ctrl+Break, a closed window) on Windows. Each
// platform takes them on a thread of its own, which records them and wakes
// the thread that serves the run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace trelvani {

class StopSignalWatcher {
 public:
  // Starts taking the stop signals and calls `onSignal` on the watching
  // thread for each. Construct it before any other thread exists (POSIX
  // blocks the signals in the calling thread, and so in every thread it
  // starts from now on). At most one watcher exists at a time.
  explicit StopSignalWatcher(std::function<void()> onSignal);
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;
  ~StopSignalWatcher();

  // The signal taken (SIGINT or SIGTERM), or 0.
  int Caught() const { return caught_.load(); }

  // For its lifetime a stop signal ends the process at once, with status
  // 128 + its number, instead of being recorded for the run to end cleanly;
  // one recorded already does so when it is made. For a call that cannot
  // be cut short (a network connect, a name look-up) made while nothing has
  // been received or recorded, so that nothing is lost by ending that way.
  class EndingAtOnce {
   public:
    explicit EndingAtOnce(StopSignalWatcher& watcher);
    EndingAtOnce(const EndingAtOnce&) = delete;
    EndingAtOnce& operator=(const EndingAtOnce&) = delete;
    ~EndingAtOnce() { watcher_.endAtOnce_ = false; }

   private:
    StopSignalWatcher& watcher_;
  };

  // Records `signal` and calls onSignal, or ends the process while an
  // EndingAtOnce lives: the platform's watching thread does.
  void Deliver(int signal) {
    caught_ = signal;
    if (endAtOnce_) EndProcess(signal);
    onSignal_();
  }

 private:
  struct Platform;  // the platform's watching thread and its state

  // Ends the process with 128 + `signal`, without running destructors.
  [[noreturn]] static void EndProcess(int signal);

  std::function<void()> onSignal_;
  std::atomic<int> caught_{0};
  std::atomic<bool> endAtOnce_{false};
  std::unique_ptr<Platform> platform_;
};

}  // namespace trelvani
