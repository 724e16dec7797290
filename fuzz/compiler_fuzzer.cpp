// Feeds arbitrary bytes to the compiler as a script file and lists the result.
// Any crash, hang, sanitizer report or listing that reads past the stores is a
// fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/code_listing.h"
#include "compiler/parser.h"

namespace {

const std::string& ScriptPath() {
  static const std::string path = "/tmp/trelvani-fuzz-" + std::to_string(getpid()) + ".scr";
  return path;
}

class DiscardingSink : public trelvani::CompileMessageSink {
 public:
  void ReportCompileMessage(int, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(ScriptPath().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  DiscardingSink messages;
  trelvani::CompiledProgram program;
  trelvani::OptionRegisters registers;
  trelvani::ResetScriptSettings(registers);
  trelvani::ScriptCompiler compiler(program, registers, messages);
  compiler.CompileScriptFile(ScriptPath().c_str());
  std::vector<std::string> listing;
  trelvani::BuildCodeListing(listing, false, program, registers);
  return 0;
}
