// The recording side of the receive path: 8 MiB of random bytes and of CR LF
// text lines through the monitor, and 8 MiB into a log file, in the chunks the
// worker delivers, beside the one-byte entries as the baseline.
//
//   build-rec/bench/recording_bench --benchmark_counters_tabular=true
//
// bytes_per_second is the figure to read (the tool prints it in units of
// 2^20 bytes: "M/s" is MiB/s); allocs_per_MiB counts every operator new of
// the timed loop, so the hot path's "nothing allocated per byte" is measured.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "recording/log_monitor.h"
#include "recording/logging_file.h"

namespace trelvani {
namespace {

// Counts allocations from its construction to Report().
class AllocationMeter {
 public:
  AllocationMeter() : start_(AllocationCount()) {}
  void Report(benchmark::State& state, std::size_t bytes) const {
    const double mebibytes = static_cast<double>(bytes) / (1 << 20);
    state.counters["allocs_per_MiB"] = static_cast<double>(AllocationCount() - start_) / mebibytes;
  }

 private:
  std::size_t start_;
};

constexpr std::size_t kFeedBytes = std::size_t{8} << 20;
// One write request per byte costs a system call each: a smaller file keeps the baseline's run short.
constexpr std::size_t kByteByByteLogBytes = std::size_t{256} << 10;

std::vector<std::uint8_t> RandomBytes() {
  std::mt19937 random(1);
  std::vector<std::uint8_t> bytes(kFeedBytes);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> TextLines() {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kFeedBytes);
  for (int line = 0; bytes.size() < kFeedBytes; ++line) {
    const std::string text = "$GPRMC," + std::to_string(line) + ",A,4807.038,N,01131.000,E,022.4,084.4*6A\r\n";
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  bytes.resize(kFeedBytes);
  return bytes;
}

const std::vector<std::uint8_t>& Traffic(bool text) {
  static const std::vector<std::uint8_t> random = RandomBytes();
  static const std::vector<std::uint8_t> lines = TextLines();
  return text ? lines : random;
}

// A folder for the log files of one benchmark, removed afterwards.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trelvani-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Path() const { return path_.string(); }
  void Empty() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove(entry.path());
  }

 private:
  std::filesystem::path path_;
};

// Arg 0: bytes per call (1: the one-byte entry).
void BM_MonitorFeed(benchmark::State& state, bool text) {
  const std::vector<std::uint8_t>& traffic = Traffic(text);
  const auto chunk = static_cast<std::size_t>(state.range(0));
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  monitor.AddReceived(traffic.data(), traffic.size());  // the list at its full 1024 lines, as in a long session
  const AllocationMeter meter;
  for (auto _ : state) {
    if (chunk == 1) {
      for (std::uint8_t byte : traffic) monitor.AddReceived(byte);
    } else {
      for (std::size_t at = 0; at < traffic.size(); at += chunk) {
        monitor.AddReceived(traffic.data() + at, std::min(chunk, traffic.size() - at));
      }
    }
    benchmark::DoNotOptimize(list.Count());
  }
  meter.Report(state, state.iterations() * traffic.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * traffic.size()));
}
BENCHMARK_CAPTURE(BM_MonitorFeed, random_bytes, false)->Arg(1)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MonitorFeed, text_lines, true)->Arg(1)->Arg(4096)->Unit(benchmark::kMillisecond);

// Arg 0: bytes per write request (1: WriteLogByte). Each iteration logs one
// new file from the start to its end.
void BM_LogWrite(benchmark::State& state) {
  const std::vector<std::uint8_t>& traffic = Traffic(false);
  const auto chunk = static_cast<std::size_t>(state.range(0));
  const std::size_t total = chunk == 1 ? kByteByByteLogBytes : traffic.size();
  BenchFolder folder;
  CLoggingFile writer;
  writer.SetFolder(folder.Path());
  const AllocationMeter meter;
  for (auto _ : state) {
    if (writer.StartLogging(0) != 0) state.SkipWithError(writer.LastFailure().reason.c_str());
    if (chunk == 1) {
      for (std::size_t at = 0; at < total; ++at) writer.WriteLogByte(traffic[at]);
    } else {
      for (std::size_t at = 0; at < total; at += chunk)
        writer.WriteLogBytes(traffic.data() + at, std::min(chunk, total - at));
    }
    writer.StopLogging();
    state.PauseTiming();
    folder.Empty();
    state.ResumeTiming();
  }
  if (writer.LostByteCount() != 0) state.SkipWithError("bytes lost");
  meter.Report(state, state.iterations() * total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(BM_LogWrite)->Arg(1)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// What the user-interface side does with one delivered chunk of received
// bytes: the log file first, then the monitor.
void BM_ReceivedChunk(benchmark::State& state, bool text) {
  const std::vector<std::uint8_t>& traffic = Traffic(text);
  const auto chunk = static_cast<std::size_t>(state.range(0));
  BenchFolder folder;
  CLoggingFile writer;
  writer.SetFolder(folder.Path());
  InMemoryMonitorList list;
  CLogMonitor monitor(list);
  monitor.AddReceived(traffic.data(), traffic.size());
  const AllocationMeter meter;
  for (auto _ : state) {
    if (writer.StartLogging(0) != 0) state.SkipWithError(writer.LastFailure().reason.c_str());
    for (std::size_t at = 0; at < traffic.size(); at += chunk) {
      const std::size_t count = std::min(chunk, traffic.size() - at);
      writer.WriteLogBytes(traffic.data() + at, count);
      monitor.AddReceived(traffic.data() + at, count);
    }
    writer.StopLogging();
    state.PauseTiming();
    folder.Empty();
    state.ResumeTiming();
  }
  meter.Report(state, state.iterations() * traffic.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * traffic.size()));
}
BENCHMARK_CAPTURE(BM_ReceivedChunk, random_bytes, false)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReceivedChunk, text_lines, true)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trelvani

BENCHMARK_MAIN();
