/*
 * Builds the compiled program one instruction at a time: a fixed list of slots plus one data area
 * that is filled from the front. The Emit methods go through NewInstruction, which takes the next
 * slot, and those with bytes then store them through AppendData. Running out of slots or data
 * throws a GeneratorError. A reset must come before each new script, and the instructions of an
 * EXPECT block are tied together by slot numbers kept in their length field.
 */
#include "compiler/generator.h"

#include <utility>

namespace trelvani {

std::string_view GeneratorMessage(GeneratorCode code) {
  switch (code) {
    case GEN_OK:
      return "正常";
    case GEN_ERR_TOO_MANY_INSTRUCTIONS:
      return "命令が多すぎる";
    case GEN_ERR_TOO_MUCH_DATA:
      return "総データが多すぎる";
    default:
      return "";
  }
}

void Generator::ResetGenerator(std::string scriptPath) {
  program_.scriptPath = std::move(scriptPath);
  // Marks the whole list as ended, so whatever is emitted later is followed by an end mark until
  // the list is full. Old operands, lengths and data bytes stay; a slot is rewritten whole when it
  // is taken.
  for (Instruction& slot : program_.instructions) slot.opcode = OP_END_OF_CODE;
  instructionCount_ = 0;
  dataUsed_ = 0;
  lastInstruction_ = nullptr;
}

Instruction& Generator::NewInstruction(Opcode opcode, std::uint32_t operand) {
  if (instructionCount_ >= kMaxInstructions) throw GeneratorError{GEN_ERR_TOO_MANY_INSTRUCTIONS};
  Instruction& slot = program_.instructions[instructionCount_];
  slot = Instruction{opcode, operand, 0};
  lastInstruction_ = &slot;
  ++instructionCount_;
  return slot;
}

std::size_t Generator::NewSlot(Opcode opcode, std::uint32_t operand) {
  NewInstruction(opcode, operand);
  return instructionCount_ - 1;
}

void Generator::NewDataInstruction(Opcode opcode, const std::uint8_t* bytes, std::size_t count) {
  // The operand is the offset of the first byte, read before AppendData moves dataUsed_ on.
  AppendData(NewInstruction(opcode, static_cast<std::uint32_t>(dataUsed_)), bytes, count);
}

// The instruction's length counts only the bytes actually stored, so a
// refused byte leaves nothing that points past the data area.
void Generator::AppendData(Instruction& instruction, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (dataUsed_ >= kDataAreaSize) throw GeneratorError{GEN_ERR_TOO_MUCH_DATA};
    program_.data[dataUsed_++] = bytes[i];
    ++instruction.length;
  }
}

void Generator::EmitData(const std::uint8_t* bytes, std::size_t count) {
  NewDataInstruction(OP_DATA, bytes, count);
}

void Generator::EmitLog(const std::uint8_t* bytes, std::size_t count) {
  NewDataInstruction(OP_LOG, bytes, count);
}

void Generator::EmitLoop(std::uint32_t count) {
  NewInstruction(OP_LOOP, count);
}

void Generator::EmitEnd() {
  NewInstruction(OP_END, 0);
}

void Generator::EmitWaitTime(std::int32_t milliseconds) {
  NewInstruction(OP_WAIT_TIME, static_cast<std::uint32_t>(milliseconds));
}

void Generator::EmitWaitData(const std::uint8_t* bytes, std::size_t count) {
  // Waits in a row merge: 41 then 42 becomes one instruction of length 2. This relies on the last
  // instruction's bytes ending at dataUsed_, which holds because storing bytes for another
  // instruction also replaces lastInstruction_.
  if (lastInstruction_ != nullptr && lastInstruction_->opcode == OP_WAIT_DATA) {
    AppendData(*lastInstruction_, bytes, count);
  } else {
    NewDataInstruction(OP_WAIT_DATA, bytes, count);
  }
}

void Generator::EmitWaitByte(std::uint32_t count) {
  NewInstruction(OP_WAIT_BYTE, count);
}

void Generator::EmitWaitSignal(std::uint8_t mask, std::uint8_t level) {
  NewInstruction(OP_WAIT_SIGNAL, MakeSignalOperand(mask, level));
}

void Generator::EmitProcess() {
  NewInstruction(OP_PROCESS, 0);
}

// Adds no instruction; forgetting the last one makes the next WAIT DATA start its own instead of
// joining the one before.
void Generator::EmitNop() {
  lastInstruction_ = nullptr;
}

void Generator::EmitRts(bool on) {
  NewInstruction(OP_RTS, on ? 1u : 0u);
}

void Generator::EmitDtr(bool on) {
  NewInstruction(OP_DTR, on ? 1u : 0u);
}

void Generator::EmitBreak(std::uint32_t milliseconds) {
  NewInstruction(OP_BREAK, milliseconds);
}

void Generator::EmitFchange() {
  NewInstruction(OP_FCHANGE, 0);
}

void Generator::EmitExit(std::uint8_t status) {
  NewInstruction(OP_EXIT, status);
}

std::size_t Generator::EmitExpect(std::int32_t milliseconds) {
  return NewSlot(OP_EXPECT, static_cast<std::uint32_t>(milliseconds));
}

// The instruction's length is its link, not a count of stored bytes, so a
// pattern that does not fit whole is refused before the instruction exists.
std::size_t Generator::EmitCase(const std::uint8_t* pattern, const std::uint8_t* wildcards, std::size_t count) {
  if (count + WildcardBytesFor(count) > kDataAreaSize - dataUsed_) throw GeneratorError{GEN_ERR_TOO_MUCH_DATA};
  // The operand needs the offset from before the bytes are stored, and a full instruction list
  // throws here with no data used up.
  const std::size_t slot = NewSlot(OP_CASE, MakeCaseOperand(dataUsed_, count));
  // Takes the byte count that AppendData adds up, leaving the CASE's own length at 0 until it is
  // linked.
  Instruction scratch{};
  AppendData(scratch, pattern, count);
  AppendData(scratch, wildcards, WildcardBytesFor(count));
  return slot;
}

std::size_t Generator::EmitTimeout() {
  return NewSlot(OP_TIMEOUT, 0);
}

// The operand keeps the EXPECT's script line and the length its slot, so the end of a block leads
// back to its start.
std::size_t Generator::EmitEndExpect(int expectLine, std::size_t expectSlot) {
  const std::size_t slot = NewSlot(OP_END_EXPECT, static_cast<std::uint32_t>(expectLine));
  LinkBlockInstruction(slot, expectSlot);
  return slot;
}

// A name cut short would name another file, so one that does not fit whole
// is refused before the instruction exists.
void Generator::EmitTransfer(Opcode opcode, const std::uint8_t* name, std::size_t count) {
  if (count > kDataAreaSize - dataUsed_) throw GeneratorError{GEN_ERR_TOO_MUCH_DATA};
  NewDataInstruction(opcode, name, count);
}

// Overwrites the length, so it suits only instructions that keep no byte count there; on a DATA or
// LOG it would change how many bytes are read.
void Generator::LinkBlockInstruction(std::size_t from, std::size_t to) {
  program_.instructions[from].length = static_cast<std::uint32_t>(to);
}

}  // namespace trelvani
