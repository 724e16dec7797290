#include "support/program_writer.h"

#include <algorithm>
#include <stdexcept>

namespace trelvani::testing {

ProgramWriter& ProgramWriter::Raw(std::int32_t opcode, std::uint32_t operand, std::uint32_t length) {
  if (next_ >= kMaxInstructions) throw std::length_error("ProgramWriter: instruction list full");
  program_.instructions[next_++] = Instruction{opcode, operand, length};
  return *this;
}

ProgramWriter& ProgramWriter::WithBytes(std::int32_t opcode, std::string_view bytes) {
  if (bytes.size() > kDataAreaSize - dataUsed_) throw std::length_error("ProgramWriter: data area full");
  std::copy(bytes.begin(), bytes.end(), program_.data.begin() + static_cast<std::ptrdiff_t>(dataUsed_));
  Raw(opcode, static_cast<std::uint32_t>(dataUsed_), static_cast<std::uint32_t>(bytes.size()));
  dataUsed_ += bytes.size();
  return *this;
}

}  // namespace trelvani::testing
