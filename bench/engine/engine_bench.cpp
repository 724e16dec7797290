// The engine's hot paths: one step with eight processes that never wait, and
// one received byte with eight processes searching for a byte sequence.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include "compiler/option_registers.h"
#include "compiler/program.h"
#include "engine/engine.h"
#include "link/channel.h"

namespace trelvani {
namespace {

class NullPort : public EnginePort {
 public:
  int WriteByte(std::uint8_t) override { return 0; }
  int SetRts(bool) override { return 0; }
};

class FixedClock : public LocalClock {
 public:
  LocalTime Now() const override { return LocalTime{2024, 12, 1, 13, 5, 9}; }
};

// Handles every message at once on the benchmark's thread, as the main window
// does for the user-interface thread.
class CountingWindow : public MainWindow {
 public:
  LResult HandleMessage(unsigned, WParam, LParam) override { return ++handled; }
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
  OptionRegisters registers;
  MainWindowChannel channel;
  CountingWindow window;
  NullPort port;
  FixedClock clock;
  Engine engine{program, registers, channel, port, clock};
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

}  // namespace
}  // namespace trelvani

BENCHMARK_MAIN();
