// Sustained receive through a pseudo-terminal pair: the benchmark plays a
// device that sends 8 MiB (random bytes, or CR LF text lines) in blocking
// 64 KiB writes, and times from the first write until the reader's file holds
// every byte. The reader is `trelvani-cli run` logging the port (its monitor
// formatted and printed to /dev/null) with a script that only waits for a
// pattern the traffic never contains; the baseline is `cat SLAVE > FILE` on an
// identically prepared raw pty. The file is then compared with what was sent.
//
// The same reader with --timestamps (every monitor line timed, and a new
// line after each pause of the traffic) shows what the times cost.
//
// Through the network: ser2net (StartSer2net) serves the pty on 127.0.0.1
// as rfc2217://, and the reader is `trelvani-cli run --port rfc2217://...`
// or pyserial's rfc2217:// client (pyserial_peer.py) copying into a file.
// pyserial takes 1 MiB, not 8: it moves about 0.4 MiB/s, a byte at a time.
//
//   build-bench/bench/link/link_receive_bench --benchmark_repetitions=3
//
// Counters: MiB_per_s (2^20 bytes), bytes_lost (sent but not in the file),
// bytes_wrong (positions that differ within the length received),
// reader_cpu_ms and reader_switches (CPU time and context switches of the
// reader, all its threads, from its start to the last byte).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "port_programs.h"
#include "pty_pair.h"

namespace trelvani::bench {
namespace {

constexpr std::size_t kTrafficBytes = std::size_t{8} << 20;
constexpr std::size_t kWriteChunk = std::size_t{64} << 10;
constexpr auto kStartBound = std::chrono::seconds(10);
constexpr auto kTransferBound = std::chrono::seconds(60);
constexpr auto kStopBound = std::chrono::seconds(10);
constexpr auto kArrivalPollInterval = std::chrono::microseconds(100);
constexpr int kStoppedByTerm = 128 + 15;

// The script waits for data and nothing else; the traffic never holds its pattern.
const std::string kPattern = "NEVER-SEEN";
const std::string kWaitOnlyScript = "#WAIT DATA /" + kPattern + "\n";

enum class Reader { kCat, kTrelvani, kTrelvaniTimestamps, kTrelvaniRfc2217, kPyserialRfc2217 };
enum class Traffic { kRandomBytes, kTextLines, kRandomMebibyte };

std::vector<std::uint8_t> RandomBytes() {
  std::mt19937 random(1);
  std::vector<std::uint8_t> bytes(kTrafficBytes);
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
    if (byte == static_cast<std::uint8_t>(kPattern.front())) byte ^= 0x20;  // the pattern cannot start anywhere
  }
  return bytes;
}

std::vector<std::uint8_t> TextLines() {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kTrafficBytes + 128);
  for (int line = 0; bytes.size() < kTrafficBytes; ++line) {
    const std::string text = "$GPRMC," + std::to_string(line) + ",A,4807.038,N,01131.000,E,022.4,084.4*6A\r\n";
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  bytes.resize(kTrafficBytes);
  return bytes;
}

bool HoldsPattern(const std::vector<std::uint8_t>& bytes) {
  return std::search(bytes.begin(), bytes.end(), kPattern.begin(), kPattern.end()) != bytes.end();
}

const std::vector<std::uint8_t>& TrafficOf(Traffic traffic) {
  static const std::vector<std::uint8_t> random = RandomBytes();
  static const std::vector<std::uint8_t> lines = TextLines();
  static const std::vector<std::uint8_t> mebibyte(random.begin(), random.begin() + (1 << 20));
  switch (traffic) {
    case Traffic::kRandomBytes:
      return random;
    case Traffic::kTextLines:
      return lines;
    default:
      return mebibyte;
  }
}

// The program that copies what the pty's slave receives into a file, that
// file, and the port server between them when there is one.
struct FileReader {
  std::unique_ptr<testing::Ser2netServer> server;
  std::unique_ptr<PortProgram> program;
  std::filesystem::path output;
};

FileReader StartReader(Reader reader, std::size_t size, const std::string& slave, const TempFolder& folder) {
  FileReader started;
  std::string port = slave;
  if (reader == Reader::kTrelvaniRfc2217 || reader == Reader::kPyserialRfc2217) {
    started.server = StartSer2net(slave);
    port = started.server->PortName();
  }
  if (reader == Reader::kCat) {
    started.output = folder.Path() / "cat.out";
    started.program = std::make_unique<BaselineProgram>(std::vector<std::string>{"/bin/cat", slave}, slave,
                                                        started.output.string(), folder);
  } else if (reader == Reader::kPyserialRfc2217) {
    started.output = folder.Path() / "pyserial.out";
    started.program = std::make_unique<PyserialPeer>(
        std::vector<std::string>{"receive", port, std::to_string(size), started.output.string()}, started.output,
        folder);
  } else {
    auto run = std::make_unique<TrelvaniRun>(port, kWaitOnlyScript, folder,
                                             MonitorTimeOptions(reader == Reader::kTrelvaniTimestamps));
    started.output = run->LogFile();
    started.program = std::move(run);
  }
  return started;
}

struct Comparison {
  std::size_t lost = 0;   // sent but missing from the file
  std::size_t wrong = 0;  // differing positions within the length received
};

Comparison Compare(const std::vector<std::uint8_t>& sent, const std::vector<std::uint8_t>& received) {
  Comparison result;
  const std::size_t common = std::min(sent.size(), received.size());
  result.lost = sent.size() - common;
  for (std::size_t i = 0; i < common; ++i) result.wrong += sent[i] != received[i] ? 1 : 0;
  result.wrong += received.size() - common;  // bytes that were never sent
  return result;
}

void BM_Receive(benchmark::State& state, Reader readerKind, Traffic trafficKind) {
  const std::vector<std::uint8_t>& traffic = TrafficOf(trafficKind);
  if (HoldsPattern(traffic)) {
    state.SkipWithError("the traffic holds the script's pattern");
    return;
  }
  if (readerKind >= Reader::kTrelvaniRfc2217 && testing::Ser2netServer::Program().empty()) {
    state.SkipWithError("ser2net is not installed (make deps installs it)");
    return;
  }
  for (auto _ : state) {
    const PtyPair pty;
    const TempFolder folder;
    const FileReader reader = StartReader(readerKind, traffic.size(), pty.SlavePath(), folder);
    PortProgram& program = *reader.program;
    if (!program.WaitUntilReady(kStartBound)) {
      state.SkipWithError(("the reader did not start: " + program.Messages()).c_str());
      break;
    }
    const auto start = Clock::now();
    const auto deadline = start + kTransferBound;
    const bool written = WriteAllBlocking(pty.Master(), traffic, kWriteChunk, deadline);
    const std::filesystem::path& output = reader.output;
    const bool arrived = written && WaitUntil([&] { return FileSize(output) >= traffic.size(); },
                                              std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::max(deadline - Clock::now(), Clock::duration::zero())),
                                              kArrivalPollInterval);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    const std::optional<ProcessUsage> usage = SampleUsage(program.Process().Pid());
    const int status = program.Process().Terminate(kStopBound);
    // pyserial's reader ends by itself once it has every byte.
    const bool stopped = status == kStoppedByTerm || (readerKind == Reader::kPyserialRfc2217 && status == 0);

    const Comparison comparison = Compare(traffic, ReadWholeFile(output).value_or(std::vector<std::uint8_t>{}));
    state.SetIterationTime(elapsed.count());
    state.counters["MiB_per_s"] = static_cast<double>(traffic.size()) / elapsed.count() / (1 << 20);
    state.counters["bytes_lost"] = static_cast<double>(comparison.lost);
    state.counters["bytes_wrong"] = static_cast<double>(comparison.wrong);
    state.counters["reader_cpu_ms"] = usage ? usage->cpuSeconds * 1e3 : 0;
    state.counters["reader_switches"] = usage ? static_cast<double>(usage->contextSwitches) : 0;
    if (!arrived || !stopped) {
      const std::string what = !written   ? "the device's writes blocked for too long"
                               : !arrived ? "not every byte arrived in time"
                                          : "the reader ended with status " + std::to_string(status);
      state.SkipWithError(
          (what + " (" + std::to_string(comparison.lost) + " bytes lost): " + program.Messages()).c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * traffic.size()));
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Receive, cat_random, Reader::kCat, Traffic::kRandomBytes)->Apply(Configure);
BENCHMARK_CAPTURE(BM_Receive, trelvani_random, Reader::kTrelvani, Traffic::kRandomBytes)->Apply(Configure);
BENCHMARK_CAPTURE(BM_Receive, cat_text, Reader::kCat, Traffic::kTextLines)->Apply(Configure);
BENCHMARK_CAPTURE(BM_Receive, trelvani_text, Reader::kTrelvani, Traffic::kTextLines)->Apply(Configure);
BENCHMARK_CAPTURE(BM_Receive, trelvani_timestamps_random, Reader::kTrelvaniTimestamps, Traffic::kRandomBytes)
    ->Apply(Configure);
BENCHMARK_CAPTURE(BM_Receive, trelvani_timestamps_text, Reader::kTrelvaniTimestamps, Traffic::kTextLines)
    ->Apply(Configure);
BENCHMARK_CAPTURE(BM_Receive, trelvani_rfc2217_random, Reader::kTrelvaniRfc2217, Traffic::kRandomBytes)
    ->Apply(Configure);
BENCHMARK_CAPTURE(BM_Receive, pyserial_rfc2217_random, Reader::kPyserialRfc2217, Traffic::kRandomMebibyte)
    ->Apply(Configure);

}  // namespace
}  // namespace trelvani::bench

BENCHMARK_MAIN();
