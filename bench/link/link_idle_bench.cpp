// What `trelvani-cli run` costs while nothing happens, and how well it keeps
// time, on a pseudo-terminal pair:
//
// - BM_IdleWaitData: the port is silent for 10 s and the script only waits for
//   data (#WAIT DATA): CPU time and wake-ups per second (voluntary and
//   involuntary context switches, summed over every thread), beside
//   `cat SLAVE > FILE` on an identical silent pty, which blocks in read.
// - BM_WaitTimeAccuracy: #LOOP 20 / #WAIT TIME 50 MS / /T / #END; the device
//   notes when each "T" arrives; mean and largest deviation of the intervals
//   from 50 ms.
// - BM_IdleWaitTime: the script waits #WAIT TIME 10; wake-ups per second and
//   CPU time during 9 s of that wait.
// - BM_IdleWaitLine: the script waits for DSR (#WAIT DSRON), which never
//   comes, on a pseudo-terminal (no modem lines) and on the built-in loopback
//   plug; wake-ups per second and CPU time during 10 s of that wait, to set
//   beside BM_IdleWaitTime.
//
//   build-bench/bench/link/link_idle_bench --benchmark_repetitions=3
//
// CPU time comes from the scheduler's per-thread run time (schedstat, to the
// nanosecond); cpu_ticks is user + system time from /proc/PID/stat, in
// clock ticks, as a cross-check.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "port_programs.h"
#include "pty_pair.h"

namespace trelvani::bench {
namespace {

constexpr auto kStartBound = std::chrono::seconds(10);
constexpr auto kStopBound = std::chrono::seconds(10);
// Start-up is over: the window sees only the waiting.
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kIdleWindow = std::chrono::seconds(10);

const std::string kWaitDataScript = "#WAIT DATA /NEVER-SEEN\n";

constexpr int kTimedSends = 20;
constexpr double kTimedIntervalMs = 50;
const std::string kTimedSendScript = "#LOOP " + std::to_string(kTimedSends) + "\n#WAIT TIME 50 MS\n/T\n#END\n";

constexpr int kLongWaitSeconds = 10;
const std::string kLongWaitScript = "#WAIT TIME " + std::to_string(kLongWaitSeconds) + "\n";
const std::string kWaitLineScript = "#WAIT DSRON\n";

// The window lies inside the wait, clear of its start and of its end.
constexpr auto kLongWaitWindow = std::chrono::seconds(kLongWaitSeconds - 1);

struct WindowUsage {
  double cpuPercent = 0;  // of one core
  double wakeUpsPerSecond = 0;
  double cpuTicks = 0;
  int threads = 0;
};

// What `pid` uses during `window`, starting now; nothing if it ends first.
std::optional<WindowUsage> MeasureWindow(pid_t pid, std::chrono::milliseconds window) {
  const std::optional<ProcessUsage> before = SampleUsage(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(window);
  const std::optional<ProcessUsage> after = SampleUsage(pid);
  const std::chrono::duration<double> took = Clock::now() - start;
  if (!before || !after) return std::nullopt;
  WindowUsage usage;
  usage.cpuPercent = 100 * (after->cpuSeconds - before->cpuSeconds) / took.count();
  usage.wakeUpsPerSecond = static_cast<double>(after->contextSwitches - before->contextSwitches) / took.count();
  usage.cpuTicks = static_cast<double>(after->cpuTicks - before->cpuTicks);
  usage.threads = after->threads;
  return usage;
}

void Report(benchmark::State& state, const WindowUsage& usage, std::chrono::milliseconds window) {
  state.SetIterationTime(std::chrono::duration<double>(window).count());
  state.counters["cpu_percent"] = usage.cpuPercent;
  state.counters["wakeups_per_s"] = usage.wakeUpsPerSecond;
  state.counters["cpu_ticks"] = usage.cpuTicks;
  state.counters["threads"] = usage.threads;
}

// Once the program is ready and its start-up is over: what it uses during
// `window`. Nothing, with the error set on `state`, when it does not start or
// ends early.
std::optional<WindowUsage> MeasureWaiting(benchmark::State& state, PortProgram& program,
                                          std::chrono::milliseconds window) {
  if (!program.WaitUntilReady(kStartBound)) {
    state.SkipWithError(("the program did not start: " + program.Messages()).c_str());
    return std::nullopt;
  }
  std::this_thread::sleep_for(kSettle);
  const std::optional<WindowUsage> usage = MeasureWindow(program.Process().Pid(), window);
  if (!usage) state.SkipWithError(("the program ended early: " + program.Messages()).c_str());
  return usage;
}

enum class Reader { kCat, kTrelvani };

std::unique_ptr<PortProgram> StartWaitingForData(Reader reader, const std::string& slave, const TempFolder& folder) {
  if (reader == Reader::kCat) {
    return std::make_unique<BaselineProgram>(std::vector<std::string>{"/bin/cat", slave}, slave,
                                             (folder.Path() / "cat.out").string(), folder);
  }
  return std::make_unique<TrelvaniRun>(slave, kWaitDataScript, folder);
}

void BM_IdleWaitData(benchmark::State& state, Reader reader) {
  for (auto _ : state) {
    const PtyPair pty;
    const TempFolder folder;
    const std::unique_ptr<PortProgram> program = StartWaitingForData(reader, pty.SlavePath(), folder);
    const std::optional<WindowUsage> usage = MeasureWaiting(state, *program, kIdleWindow);
    program->Process().Terminate(kStopBound);
    if (!usage) break;
    Report(state, *usage, kIdleWindow);
  }
}

void BM_WaitTimeAccuracy(benchmark::State& state) {
  for (auto _ : state) {
    const PtyPair pty;
    const TempFolder folder;
    TrelvaniRun run(pty.SlavePath(), kTimedSendScript, folder);
    std::vector<Clock::time_point> arrivals;
    const auto deadline = Clock::now() + kStartBound + std::chrono::seconds(5);
    for (std::array<std::uint8_t, 1> byte{}; arrivals.size() < kTimedSends;) {
      if (!ReadExactly(pty.Master(), byte, deadline) || byte[0] != 'T') break;
      arrivals.push_back(Clock::now());
    }
    const std::optional<int> status = run.Process().WaitForExit(kStopBound);
    if (arrivals.size() < kTimedSends || status != 0) {
      state.SkipWithError(("got " + std::to_string(arrivals.size()) + " of " + std::to_string(kTimedSends) +
                           " T bytes: " + run.Messages())
                              .c_str());
      break;
    }
    double sumMs = 0;
    double sumDeviationMs = 0;
    double maxDeviationMs = 0;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      const double intervalMs = std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count();
      const double deviationMs = std::abs(intervalMs - kTimedIntervalMs);
      sumMs += intervalMs;
      sumDeviationMs += deviationMs;
      maxDeviationMs = std::max(maxDeviationMs, deviationMs);
    }
    const auto intervals = static_cast<double>(arrivals.size() - 1);
    state.SetIterationTime(sumMs * 1e-3);
    state.counters["mean_interval_ms"] = sumMs / intervals;
    state.counters["mean_deviation_ms"] = sumDeviationMs / intervals;
    state.counters["max_deviation_ms"] = maxDeviationMs;
  }
}

void BM_IdleWaitTime(benchmark::State& state) {
  for (auto _ : state) {
    const PtyPair pty;
    const TempFolder folder;
    TrelvaniRun run(pty.SlavePath(), kLongWaitScript, folder);
    const std::optional<WindowUsage> usage = MeasureWaiting(state, run, kLongWaitWindow);
    if (!usage) break;
    // The script ends by itself once the wait is over.
    if (run.Process().WaitForExit(kStopBound) != 0) {
      state.SkipWithError(("the wait did not end as it should: " + run.Messages()).c_str());
      break;
    }
    Report(state, *usage, kLongWaitWindow);
  }
}

enum class LinePort { kPseudoTerminal, kLoopback };

void BM_IdleWaitLine(benchmark::State& state, LinePort port) {
  for (auto _ : state) {
    const PtyPair pty;
    const TempFolder folder;
    TrelvaniRun run(port == LinePort::kLoopback ? "loopback" : pty.SlavePath(), kWaitLineScript, folder);
    const std::optional<WindowUsage> usage = MeasureWaiting(state, run, kIdleWindow);
    run.Process().Terminate(kStopBound);
    if (!usage) break;
    Report(state, *usage, kIdleWindow);
  }
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_IdleWaitData, cat, Reader::kCat)->Apply(Configure);
BENCHMARK_CAPTURE(BM_IdleWaitData, trelvani, Reader::kTrelvani)->Apply(Configure);
BENCHMARK(BM_WaitTimeAccuracy)->Apply(Configure);
BENCHMARK(BM_IdleWaitTime)->Apply(Configure);
BENCHMARK_CAPTURE(BM_IdleWaitLine, pty, LinePort::kPseudoTerminal)->Apply(Configure);
BENCHMARK_CAPTURE(BM_IdleWaitLine, loopback, LinePort::kLoopback)->Apply(Configure);

}  // namespace
}  // namespace trelvani::bench

BENCHMARK_MAIN();
