// Scripted response latency on a pseudo-terminal pair: the benchmark plays a
// device that writes "PING" and times until "PONG\r\n" is back, round trip
// after round trip. The responder is `trelvani-cli run` with the script
//
//   #LOOP / #WAIT DATA /PING / /PONG / :0D0A / #END
//
// (logging on, monitor to /dev/null); the baseline is c_responder, a read/
// write loop in C, on an identically prepared raw pty. The same responder
// with --timestamps shows what timing the monitor lines costs.
//
// Through the network: ser2net (StartSer2net) serves the pty on 127.0.0.1
// as rfc2217://, and the responder is `trelvani-cli run --port
// rfc2217://...` with the same script, or pyserial's rfc2217:// client
// (pyserial_peer.py respond).
//
//   build-bench/bench/link/link_latency_bench --benchmark_repetitions=3
//
// Counters over the measured round trips, in microseconds: median_us,
// p99_us, mean_us, max_us.
#include <benchmark/benchmark.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "port_programs.h"
#include "pty_pair.h"

namespace trelvani::bench {
namespace {

constexpr int kReadyAttempts = 40;
constexpr auto kReadyTripBound = std::chrono::milliseconds(250);
constexpr int kWarmUpTrips = 100;
constexpr std::size_t kMeasuredTrips = 2000;
constexpr auto kSettle = std::chrono::milliseconds(50);
constexpr auto kStartBound = std::chrono::seconds(10);
constexpr auto kTripBound = std::chrono::milliseconds(2000);
constexpr auto kStopBound = std::chrono::seconds(10);
constexpr std::string_view kPing = "PING";
constexpr std::string_view kPong = "PONG\r\n";

const std::string kResponderScript =
    "#LOOP\n"
    "#WAIT DATA /PING\n"
    "/PONG\n"
    ":0D0A\n"
    "#END\n";

enum class Responder { kC, kTrelvani, kTrelvaniTimestamps, kTrelvaniRfc2217, kPyserialRfc2217 };

// The program that answers on the pty's slave, and the port server between
// them when there is one.
struct StartedResponder {
  std::unique_ptr<testing::Ser2netServer> server;
  std::unique_ptr<PortProgram> program;
};

StartedResponder StartResponder(Responder responder, const std::string& slave, const TempFolder& folder) {
  StartedResponder started;
  std::string port = slave;
  if (responder == Responder::kTrelvaniRfc2217 || responder == Responder::kPyserialRfc2217) {
    started.server = StartSer2net(slave);
    port = started.server->PortName();
  }
  if (responder == Responder::kC) {
    started.program = std::make_unique<BaselineProgram>(std::vector<std::string>{TRELVANI_C_RESPONDER, slave}, slave,
                                                        "/dev/null", folder);
  } else if (responder == Responder::kPyserialRfc2217) {
    const std::filesystem::path ready = folder.Path() / "pyserial.ready";
    started.program =
        std::make_unique<PyserialPeer>(std::vector<std::string>{"respond", port, ready.string()}, ready, folder);
  } else {
    started.program = std::make_unique<TrelvaniRun>(port, kResponderScript, folder,
                                                    MonitorTimeOptions(responder == Responder::kTrelvaniTimestamps));
  }
  return started;
}

// One PING and its PONG; the time it took, or a negative time on a wrong or
// missing answer. The PING is one small write, which a pty with room never blocks.
double RoundTripMicroseconds(int master, std::chrono::milliseconds bound) {
  std::array<std::uint8_t, kPong.size()> answer{};
  const auto start = Clock::now();
  if (::write(master, kPing.data(), kPing.size()) != static_cast<ssize_t>(kPing.size())) return -1;
  if (!ReadExactly(master, answer, start + bound)) return -1;
  const std::chrono::duration<double, std::micro> took = Clock::now() - start;
  if (!std::equal(answer.begin(), answer.end(), kPong.begin())) return -1;
  return took.count();
}

double Percentile(const std::vector<double>& sorted, double fraction) {
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// Sends PING until one is answered: a script sees only what arrives once it
// waits, so a PING that comes before its first step goes unanswered. Then the
// warm-up, and a pause that lets a late answer to an earlier PING arrive, to
// be thrown away with anything else left on the line.
bool AnswersPing(int master) {
  bool answered = false;
  for (int attempt = 0; !answered && attempt < kReadyAttempts; ++attempt) {
    answered = RoundTripMicroseconds(master, kReadyTripBound) >= 0;
  }
  for (int trip = 0; answered && trip < kWarmUpTrips; ++trip) answered = RoundTripMicroseconds(master, kTripBound) >= 0;
  std::this_thread::sleep_for(kSettle);
  tcflush(master, TCIFLUSH);
  return answered;
}

void BM_ResponseLatency(benchmark::State& state, Responder responder) {
  if (responder >= Responder::kTrelvaniRfc2217 && testing::Ser2netServer::Program().empty()) {
    state.SkipWithError("ser2net is not installed (make deps installs it)");
    return;
  }
  for (auto _ : state) {
    const PtyPair pty;
    const TempFolder folder;
    const StartedResponder started = StartResponder(responder, pty.SlavePath(), folder);
    PortProgram* const program = started.program.get();
    if (!program->WaitUntilReady(kStartBound) || !AnswersPing(pty.Master())) {
      state.SkipWithError(("the responder does not answer: " + program->Messages()).c_str());
      break;
    }
    std::vector<double> trips;
    trips.reserve(kMeasuredTrips);
    bool answered = true;
    while (answered && trips.size() < kMeasuredTrips) {
      const double took = RoundTripMicroseconds(pty.Master(), kTripBound);
      answered = took >= 0;
      if (answered) trips.push_back(took);
    }
    program->Process().Terminate(kStopBound);
    if (!answered) {
      state.SkipWithError(
          ("no PONG, or a wrong one, after " + std::to_string(trips.size()) + " round trips: " + program->Messages())
              .c_str());
      break;
    }
    const double total = std::accumulate(trips.begin(), trips.end(), 0.0);
    std::sort(trips.begin(), trips.end());
    state.SetIterationTime(total * 1e-6);
    state.counters["median_us"] = Percentile(trips, 0.5);
    state.counters["p99_us"] = Percentile(trips, 0.99);
    state.counters["mean_us"] = total / static_cast<double>(trips.size());
    state.counters["max_us"] = trips.back();
  }
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ResponseLatency, c_responder, Responder::kC)->Apply(Configure);
BENCHMARK_CAPTURE(BM_ResponseLatency, trelvani, Responder::kTrelvani)->Apply(Configure);
BENCHMARK_CAPTURE(BM_ResponseLatency, trelvani_timestamps, Responder::kTrelvaniTimestamps)->Apply(Configure);
BENCHMARK_CAPTURE(BM_ResponseLatency, trelvani_rfc2217, Responder::kTrelvaniRfc2217)->Apply(Configure);
BENCHMARK_CAPTURE(BM_ResponseLatency, pyserial_rfc2217, Responder::kPyserialRfc2217)->Apply(Configure);

}  // namespace
}  // namespace trelvani::bench

BENCHMARK_MAIN();
