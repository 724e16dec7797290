/*
 * Appends instructions through Raw at `next_` and packs their bytes one after another into the
 * data area, where operands refer to them by offset. EXPECT blocks are chained through the
 * `length` fields, and a stack of open blocks lets them nest. Running out of either space throws.
 */
#include "support/program_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace trelvani::testing {

ProgramWriter& ProgramWriter::Raw(std::int32_t opcode, std::uint32_t operand, std::uint32_t length) {
  if (next_ >= kMaxInstructions) throw std::length_error("ProgramWriter: instruction list full");
  program_.instructions[next_++] = Instruction{opcode, operand, length};
  return *this;
}

std::size_t ProgramWriter::StoreBytes(std::string_view bytes) {
  // `dataUsed_` never exceeds the area's size, so this subtraction cannot wrap, as adding the
  // sizes might.
  if (bytes.size() > kDataAreaSize - dataUsed_) throw std::length_error("ProgramWriter: data area full");
  std::copy(bytes.begin(), bytes.end(), program_.data.begin() + static_cast<std::ptrdiff_t>(dataUsed_));
  const std::size_t first = dataUsed_;
  dataUsed_ += bytes.size();
  return first;
}

ProgramWriter& ProgramWriter::WithBytes(std::int32_t opcode, std::string_view bytes) {
  const std::size_t first = StoreBytes(bytes);
  return Raw(opcode, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(bytes.size()));
}

// Call it before Raw, while `next_` is still the index of the coming instruction. With EXPECT at
// 0, CASE at 1 and END_EXPECT at 2, the lengths become 1 and 2, and END_EXPECT's own length points
// back to 0.
void ProgramWriter::LinkNext() {
  if (blocks_.empty()) throw std::logic_error("ProgramWriter: no EXPECT block open");
  program_.instructions[blocks_.back().lastLink].length = static_cast<std::uint32_t>(next_);
  blocks_.back().lastLink = next_;
}

ProgramWriter& ProgramWriter::Expect(std::int32_t milliseconds) {
  blocks_.push_back(OpenBlock{next_, next_});
  return Raw(OP_EXPECT, static_cast<std::uint32_t>(milliseconds));
}

ProgramWriter& ProgramWriter::Case(std::string_view bytes, std::uint32_t anyBytes) {
  std::string wildcards(WildcardBytesFor(bytes.size()), '\0');
  for (std::size_t i = 0; i < bytes.size() && i < 32; ++i) {
    // Bit 9 of `anyBytes` sets bit 1 of wildcard byte 1. The loop ends at 32 because the mask has
    // no more bits to shift.
    if ((anyBytes >> i) & 1u) wildcards[i / 8] = static_cast<char>(wildcards[i / 8] | (1 << (i % 8)));
  }
  const std::size_t first = StoreBytes(bytes);
  // Must directly follow the bytes: the operand carries only their offset and size.
  StoreBytes(wildcards);
  LinkNext();
  return Raw(OP_CASE, MakeCaseOperand(first, bytes.size()));
}

ProgramWriter& ProgramWriter::Timeout() {
  LinkNext();
  return Raw(OP_TIMEOUT);
}

ProgramWriter& ProgramWriter::EndExpect(std::uint32_t line) {
  LinkNext();
  const std::size_t expect = blocks_.back().expect;
  blocks_.pop_back();
  return Raw(OP_END_EXPECT, line, static_cast<std::uint32_t>(expect));
}

}  // namespace trelvani::testing
