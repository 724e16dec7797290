// Cost of compiling a script that fills the instruction list: 512 instructions
// of every kind, with data near the 1024-byte limit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "compiler/code_listing.h"
#include "compiler/parser.h"

namespace {

std::string FullScript() {
  const char* block[] = {"/AT+CSQ\n",         ":0D 0A\n",       "#WAIT DATA /OK\n", "#LOOP 3\n",
                         "#WAIT TIME 5 MS\n", "#WAIT BYTE 2\n", "#RTS ON\n",        "#END\n"};
  std::string script = "#f:OMIT :0D 0A\n#f:LFEXT TXT\n";
  // Each pass adds eight instructions, so 64 passes give 64 * 8 = 512. Every #LOOP is closed by
  // the #END of its own block, so loops never nest.
  for (int i = 0; i < 64; ++i) {
    for (const char* line : block) script += line;
  }
  return script;
}

class DiscardingSink : public trelvani::CompileMessageSink {
 public:
  void ReportCompileMessage(int, std::string_view) override {}
};

void CompileFullScript(benchmark::State& state) {
  // The process id keeps benchmarks running at the same time from overwriting each other's script.
  const std::string path = "/tmp/trelvani-bench-" + std::to_string(getpid()) + ".scr";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const std::string script = FullScript();
  std::fwrite(script.data(), 1, script.size(), file);
  std::fclose(file);

  DiscardingSink messages;
  trelvani::CompiledProgram program;
  trelvani::OptionRegisters registers;
  trelvani::ScriptCompiler compiler(program, registers, messages);
  for (auto _ : state) {
    // The registers outlive the iteration, so they are reset before each compile, or the script's
    // #f: lines would meet the settings of the previous pass. The reset is part of the measured
    // time, as is opening the file by its path.
    trelvani::ResetScriptSettings(registers);
    benchmark::DoNotOptimize(compiler.CompileScriptFile(path.c_str()));
  }
  // Built after the timed loop, from what the last compile left in the program.
  std::vector<std::string> listing;
  trelvani::BuildCodeListing(listing, false, program, registers);
  state.counters["instructions"] = static_cast<double>(listing.size() - 2);  // less the OIMT and LFEXT lines
  std::remove(path.c_str());
}
BENCHMARK(CompileFullScript)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
