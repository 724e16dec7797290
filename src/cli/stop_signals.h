// SIGINT and SIGTERM end a run cleanly instead of killing the process: they
// are taken by a thread of their own, which records them and wakes the
// thread that serves the run.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace trelvani {

class StopSignalWatcher {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread and so in every thread it
  // starts from now on; a watching thread takes them and calls `onSignal`.
  // Construct it before any other thread exists.
  explicit StopSignalWatcher(std::function<void()> onSignal);
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;
  ~StopSignalWatcher();

  // The signal taken, or 0.
  int Caught() const { return caught_.load(); }

 private:
  std::function<void()> onSignal_;
  std::atomic<int> caught_{0};
  std::atomic<bool> ending_{false};
  std::thread watcher_;
};

}  // namespace trelvani
