// Appends instructions and their bytes to a CompiledProgram. Both stores have
// fixed sizes: 512 instructions and 1024 data bytes. Exceeding either throws
// GeneratorError, which ends the compilation; what was emitted before stays,
// followed by the end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/program.h"

namespace trelvani {

// The generator's codes, each with its message (GeneratorMessage).
enum GeneratorCode : int {
  GEN_OK = 0,
  GEN_ERR_TOO_MANY_INSTRUCTIONS = -11,
  GEN_ERR_TOO_MUCH_DATA = -12,
};

// The generator's message for a code, or an empty text.
std::string_view GeneratorMessage(GeneratorCode code);

// Thrown by an emit operation that finds a store full; carries the code.
struct GeneratorError {
  GeneratorCode code;
};

class Generator {
 public:
  explicit Generator(CompiledProgram& program) : program_(program) {}

  // Empties the instruction list and the data area, and records the script
  // file compiled into them (empty for text from memory).
  void ResetGenerator(std::string scriptPath = {});

  void EmitData(const std::uint8_t* bytes, std::size_t count);
  void EmitLog(const std::uint8_t* bytes, std::size_t count);
  void EmitLoop(std::uint32_t count);
  void EmitEnd();
  void EmitWaitTime(std::int32_t milliseconds);
  // Extends the previous instruction when it is a WAIT DATA, so a pattern can
  // be written over several lines.
  void EmitWaitData(const std::uint8_t* bytes, std::size_t count);
  void EmitWaitByte(std::uint32_t count);
  void EmitWaitSignal(std::uint8_t mask, std::uint8_t level);
  void EmitProcess();
  // No instruction; the next WAIT DATA starts a new one.
  void EmitNop();
  void EmitRts(bool on);
  void EmitDtr(bool on);
  void EmitBreak(std::uint32_t milliseconds);
  void EmitFchange();
  void EmitExit(std::uint8_t status);
  // The instructions of an EXPECT block; each returns the slot it took. A
  // CASE stores its pattern and its wildcard bits (WildcardBytesFor bytes).
  std::size_t EmitExpect(std::int32_t milliseconds);
  std::size_t EmitCase(const std::uint8_t* pattern, const std::uint8_t* wildcards, std::size_t count);
  std::size_t EmitTimeout();
  std::size_t EmitEndExpect(int expectLine, std::size_t expectSlot);
  // A file transfer (IsTransferOpcode) with the name as written in the script.
  void EmitTransfer(Opcode opcode, const std::uint8_t* name, std::size_t count);
  // Sets the link of the block instruction in `from` to the slot `to`.
  void LinkBlockInstruction(std::size_t from, std::size_t to);

  std::size_t InstructionCount() const { return instructionCount_; }
  std::size_t DataUsed() const { return dataUsed_; }

 private:
  Instruction& NewInstruction(Opcode opcode, std::uint32_t operand);
  // NewInstruction, returning the slot.
  std::size_t NewSlot(Opcode opcode, std::uint32_t operand);
  void NewDataInstruction(Opcode opcode, const std::uint8_t* bytes, std::size_t count);
  void AppendData(Instruction& instruction, const std::uint8_t* bytes, std::size_t count);

  CompiledProgram& program_;
  std::size_t instructionCount_ = 0;
  std::size_t dataUsed_ = 0;
  Instruction* lastInstruction_ = nullptr;
};

}  // namespace trelvani
