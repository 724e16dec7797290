// The code listing: the settings in force and one line per instruction,
// numbered by the instruction's place in the list. It doubles as the
// disassembler that tests compare against.
#pragma once

#include <string>
#include <vector>

#include "compiler/option_registers.h"
#include "compiler/program.h"

namespace trelvani {

// Appends the listing lines (without line ends) to `list`, first emptying it
// unless `append` is set. Reads the registers and the program, changes neither.
void BuildCodeListing(std::vector<std::string>& list, bool append, const CompiledProgram& program,
                      const OptionRegisters& registers);

}  // namespace trelvani
