// Feeds arbitrary bytes to the compiler as script text held in memory and
// lists the result. Any crash, hang, sanitizer report or listing that reads
// past the stores is a fault.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/code_listing.h"
#include "compiler/parser.h"

namespace {

class DiscardingSink : public trelvani::CompileMessageSink {
 public:
  void ReportCompileMessage(int, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DiscardingSink messages;
  trelvani::CompiledProgram program;
  trelvani::OptionRegisters registers;
  trelvani::ResetScriptSettings(registers);
  trelvani::ScriptCompiler compiler(program, registers, messages);
  compiler.CompileScriptText(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> listing;
  trelvani::BuildCodeListing(listing, false, program, registers);
  return 0;
}
