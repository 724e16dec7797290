// The engine's hot paths: one step with eight processes that never wait, one
// received byte with eight processes searching for a byte sequence, and the
// worker's 4 KiB chunks of received bytes while processes search for a
// sequence that never comes, or wait in EXPECT blocks for cases that never
// come. The chunk search alone: chunk_search_bench.cpp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channel.h"
#include "compiler/option_registers.h"
#include "compiler/parser.h"
#include "compiler/program.h"
#include "engine/engine.h"
#include "traffic.h"

namespace trelvani {
namespace {

class NullPort : public EnginePort {
 public:
  RESULT WriteByte(std::uint8_t) override { return RESULT_OK; }
  RESULT SetRts(bool) override { return RESULT_OK; }
  RESULT SetDtr(bool) override { return RESULT_OK; }
  RESULT SetBreak(bool) override { return RESULT_OK; }
};

class FixedClock final : public Clock {
 public:
  std::uint64_t NowMs() const override { return 0; }
  LocalTime LocalNow() const override { return LocalTime{2024, 12, 1, 13, 5, 9}; }
};

// Handles every notice at once on the benchmark's thread, as the main window
// does for the user-interface thread.
class CountingWindow : public MainWindow {
 public:
  void HandleNotice(const Notice&) override { ++handled; }
  long handled = 0;
};

struct Bench {
  Bench() { channel.AttachMainWindow(window); }

  // Eight processes, each running `body` for ever.
  void EightLoops(const std::function<void(Instruction*&, std::size_t&)>& body) {
    Instruction* next = program.instructions.data();
    std::size_t data = 0;
    for (int p = 0; p < 8; ++p) {
      if (p > 0) *next++ = Instruction{OP_PROCESS, 0, 0};
      *next++ = Instruction{OP_LOOP, 0, 0};
      body(next, data);
      *next++ = Instruction{OP_END, 0, 0};
    }
  }

  CompiledProgram program;
  MainWindowChannel channel;
  CountingWindow window;
  NullPort port;
  FixedClock clock;
  Engine engine{program, channel, port, clock};
};

// Bookkeeping only: each process runs LOOP/WAIT TIME 0/END, ten instructions per step.
void BM_StepEightBusyProcesses(benchmark::State& state) {
  Bench bench;
  bench.EightLoops([](Instruction*& next, std::size_t&) { *next++ = Instruction{OP_WAIT_TIME, 0, 0}; });
  bench.engine.EngineStart();
  for (auto _ : state) bench.engine.EngineStep();
  state.SetItemsProcessed(state.iterations() * 8 * kInstructionsPerStep);
}
BENCHMARK(BM_StepEightBusyProcesses);

// Each process sends a two-byte DATA in its loop: the step also pays for the
// sent-byte messages, handled at once on this thread.
void BM_StepEightBusyProcessesSendingData(benchmark::State& state) {
  Bench bench;
  bench.EightLoops([&bench](Instruction*& next, std::size_t& data) {
    bench.program.data[data] = 'a';
    bench.program.data[data + 1] = 'b';
    *next++ = Instruction{OP_DATA, static_cast<std::uint32_t>(data), 2};
    data += 2;
  });
  bench.engine.EngineStart();
  for (auto _ : state) bench.engine.EngineStep();
  state.SetItemsProcessed(state.iterations() * 8 * kInstructionsPerStep);
}
BENCHMARK(BM_StepEightBusyProcessesSendingData);

// Eight processes wait for "AAA...AB" of the given length while only A
// arrives: every byte completes one window per process that matches up to its
// last byte, the worst case of the search.
void BM_ReceiveByteEightWaitingForData(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  Bench bench;
  bench.EightLoops([&bench, length](Instruction*& next, std::size_t&) {
    *next++ = Instruction{OP_WAIT_DATA, 0, static_cast<std::uint32_t>(length)};
  });
  std::fill_n(bench.program.data.begin(), length - 1, 'A');
  bench.program.data[length - 1] = 'B';
  bench.engine.EngineStart();
  bench.engine.EngineStep();
  for (auto _ : state) bench.engine.EngineReceiveByte('A');
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveByteEightWaitingForData)->Arg(2)->Arg(8)->Arg(64);

struct ChunkCase {
  const char* label;
  bool textLines;
  std::string_view pattern;  // each process waits for it with its own last byte, so none is ever found
};

// A first byte that is rare in the traffic, absent from it, and frequent in it.
constexpr ChunkCase kChunkCases[] = {
    {"random bytes, /NEVER-SEEN", false, "/NEVER-SEEN"},
    {"text lines, /NEVER-SEEN", true, "/NEVER-SEEN"},
    {"text lines, ,NEVER-SEEN", true, ",NEVER-SEEN"},
};

// Starts the script and feeds it the case's traffic in chunks of
// `chunkBytes`, as the worker does, for as long as the benchmark runs.
void FeedChunks(benchmark::State& state, Bench& bench, const ChunkCase& c, std::size_t chunkBytes) {
  const std::vector<std::uint8_t> traffic = c.textLines ? TextLineTraffic() : RandomTraffic();
  bench.engine.EngineStart();
  bench.engine.EngineStep();
  std::size_t offset = 0;
  for (auto _ : state) {
    const std::uint8_t* chunk = traffic.data() + offset;
    for (std::size_t taken = 0; taken < chunkBytes;) {
      taken += bench.engine.EngineReceiveBytes(chunk + taken, chunkBytes - taken);
    }
    offset = (offset + chunkBytes) % kTrafficBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunkBytes));
  state.SetLabel(c.label);
}

// The worker's path: chunks of range(2) bytes (4 KiB when the line is busy)
// through EngineReceiveBytes while range(1) processes wait for a sequence that
// never arrives.
void BM_ReceiveChunksWaitingForData(benchmark::State& state) {
  const ChunkCase& c = kChunkCases[state.range(0)];
  const auto processes = static_cast<int>(state.range(1));
  const auto chunkBytes = static_cast<std::size_t>(state.range(2));
  Bench bench;
  Instruction* next = bench.program.instructions.data();
  std::size_t data = 0;
  for (int p = 0; p < processes; ++p) {
    if (p > 0) *next++ = Instruction{OP_PROCESS, 0, 0};
    std::copy(c.pattern.begin(), c.pattern.end(), bench.program.data.begin() + static_cast<std::ptrdiff_t>(data));
    bench.program.data[data + c.pattern.size() - 1] = static_cast<std::uint8_t>('0' + p);
    *next++ = Instruction{OP_WAIT_DATA, static_cast<std::uint32_t>(data), static_cast<std::uint32_t>(c.pattern.size())};
    data += c.pattern.size();
  }
  FeedChunks(state, bench, c, chunkBytes);
}
BENCHMARK(BM_ReceiveChunksWaitingForData)
    ->Args({0, 1, 4096})
    ->Args({1, 1, 4096})
    ->Args({2, 1, 4096})
    ->Args({0, 8, 4096})
    ->Args({2, 8, 4096})
    ->Args({2, 1, 16})
    ->Args({2, 8, 16});

// No sink for the compiler's messages: the benchmark's script has none.
class IgnoredMessages : public CompileMessageSink {
 public:
  void ReportCompileMessage(int, std::string_view) override {}
};

// Eight processes, each waiting in an EXPECT block of eight cases that never
// arrive ("NEVER-SEEN" and two digits), fed the worker's 4 KiB chunks: an
// EXPECT tests each of its cases at every byte, so this is the cost per
// received byte of the most that scripts can make the engine look for.
void BM_ReceiveChunksEightInExpectBlocks(benchmark::State& state) {
  const ChunkCase& c = kChunkCases[state.range(0)];
  const auto chunkBytes = static_cast<std::size_t>(state.range(1));
  Bench bench;
  std::string script;
  for (int p = 0; p < 8; ++p) {
    script += p > 0 ? "#PROCESS\n#EXPECT 999 M\n" : "#EXPECT 999 M\n";
    for (int k = 0; k < 8; ++k) script += "#CASE /" + std::string(c.pattern) + std::to_string(p * 10 + k) + "\n";
    script += "#END\n";
  }
  OptionRegisters registers;
  IgnoredMessages messages;
  ScriptCompiler(bench.program, registers, messages).CompileScriptText(script);
  FeedChunks(state, bench, c, chunkBytes);
}
BENCHMARK(BM_ReceiveChunksEightInExpectBlocks)->Args({0, 4096})->Args({1, 4096})->Args({2, 4096});

}  // namespace
}  // namespace trelvani

BENCHMARK_MAIN();
