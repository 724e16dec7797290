// Feeds arbitrary bytes to the compiler as a script file and lists the result.
// Any crash, hang, sanitizer report or listing that reads past the stores is a
// fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/code_listing.h"
#include "compiler/parser.h"

namespace {

const std::string& ScriptPath() {
  static const std::string path = "/tmp/trelvani-fuzz-" + std::to_string(getpid()) + ".scr";
  return path;
}

class DiscardingWindow : public trelvani::MainWindow {
 public:
  trelvani::LResult HandleMessage(unsigned, trelvani::WParam, trelvani::LParam) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(ScriptPath().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  trelvani::MainWindowChannel channel;
  DiscardingWindow window;
  channel.AttachMainWindow(window);
  trelvani::CompiledProgram program;
  trelvani::OptionRegisters registers;
  trelvani::ResetScriptSettings(registers);
  trelvani::ScriptCompiler compiler(program, registers, channel);
  compiler.CompileScriptFile(ScriptPath().c_str());
  std::vector<std::string> listing;
  trelvani::BuildCodeListing(listing, false, program, registers);
  return 0;
}
