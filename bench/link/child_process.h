// A program started by a benchmark: the reader under test or its baseline.
// Every wait is bounded, and a child still running when its object goes is
// killed, so no benchmark can leave a process behind or hang on one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvani::bench {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with stdin from /dev/null and stdout and stderr
  // into the given files (created or truncated), and returns once the program
  // runs. The child is killed if the benchmark dies first. Throws
  // std::system_error when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath, const std::string& stderrPath);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills (SIGKILL) and reaps the child if it still runs.
  ~ChildProcess();

  pid_t Pid() const { return pid_; }
  // True once the child has ended (reaped without waiting).
  bool HasExited();
  // Waits at most `bound` for the child to end. Its exit status as a shell
  // shows it (128 + the signal for a killed child), or nothing on time-out.
  std::optional<int> WaitForExit(std::chrono::milliseconds bound);
  // Sends SIGTERM and waits at most `bound`; then SIGKILL. The exit status as
  // WaitForExit gives it (137 when it had to be killed).
  int Terminate(std::chrono::milliseconds bound);
  // True when the child holds a descriptor open on `path`.
  bool HasOpen(const std::string& path) const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// What the system has counted for a process, summed over all its threads.
struct ProcessUsage {
  double cpuSeconds = 0;              // run time from the scheduler (schedstat), in nanoseconds' precision
  std::uint64_t cpuTicks = 0;         // user + system time from /proc/PID/stat, in clock ticks
  std::uint64_t contextSwitches = 0;  // voluntary + involuntary: each one is a wake-up or a preemption
  int threads = 0;
};

// Samples /proc/PID/stat and /proc/PID/task/*/{schedstat,status}. Nothing
// when the process is gone.
std::optional<ProcessUsage> SampleUsage(pid_t pid);

}  // namespace trelvani::bench
