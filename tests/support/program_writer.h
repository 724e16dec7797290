// Fills a CompiledProgram instruction by instruction, as the generator would,
// so that engine tests do not depend on the compiler.
//
//   ProgramWriter(program).Loop(3).Data("AB").End().Process().WaitData("OK");
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/program.h"

namespace trelvani::testing {

class ProgramWriter {
 public:
  // Starts writing at the first instruction of an empty `program`.
  explicit ProgramWriter(CompiledProgram& program) : program_(program) {}

  ProgramWriter& Data(std::string_view bytes) { return WithBytes(OP_DATA, bytes); }
  ProgramWriter& Loop(std::uint32_t passes) { return Raw(OP_LOOP, passes); }
  ProgramWriter& End() { return Raw(OP_END); }
  ProgramWriter& WaitTime(std::int32_t milliseconds) {
    return Raw(OP_WAIT_TIME, static_cast<std::uint32_t>(milliseconds));
  }
  ProgramWriter& WaitData(std::string_view bytes) { return WithBytes(OP_WAIT_DATA, bytes); }
  ProgramWriter& WaitByte(std::uint32_t count) { return Raw(OP_WAIT_BYTE, count); }
  // `level` as WAIT carries it: kWaitForOn or kWaitForOff.
  ProgramWriter& WaitSignal(std::uint8_t mask, std::uint8_t level) {
    return Raw(OP_WAIT_SIGNAL, MakeSignalOperand(mask, level));
  }
  ProgramWriter& Process() { return Raw(OP_PROCESS); }
  ProgramWriter& Log(std::string_view text) { return WithBytes(OP_LOG, text); }
  ProgramWriter& Rts(bool on) { return Raw(OP_RTS, on ? 1 : 0); }
  ProgramWriter& Dtr(bool on) { return Raw(OP_DTR, on ? 1 : 0); }
  ProgramWriter& Break(std::uint32_t milliseconds) { return Raw(OP_BREAK, milliseconds); }
  ProgramWriter& FChange() { return Raw(OP_FCHANGE); }
  ProgramWriter& Exit(std::uint8_t status) { return Raw(OP_EXIT, status); }
  // An EXPECT block, linked as the compiler links one. A CASE's byte i is
  // any byte when bit i of `anyBytes` is set. EndExpect closes the innermost
  // block and records `line` as its EXPECT's script line.
  ProgramWriter& Expect(std::int32_t milliseconds);
  ProgramWriter& Case(std::string_view bytes, std::uint32_t anyBytes = 0);
  ProgramWriter& Timeout();
  ProgramWriter& EndExpect(std::uint32_t line = 0);
  // Any instruction as it is, also one no compiler writes.
  ProgramWriter& Raw(std::int32_t opcode, std::uint32_t operand = 0, std::uint32_t length = 0);

  std::size_t instructionCount() const { return next_; }

 private:
  ProgramWriter& WithBytes(std::int32_t opcode, std::string_view bytes);
  // Links the innermost block's last instruction to the one written next.
  void LinkNext();
  std::size_t StoreBytes(std::string_view bytes);

  CompiledProgram& program_;
  std::size_t next_ = 0;
  std::size_t dataUsed_ = 0;
  struct OpenBlock {
    std::size_t expect;
    std::size_t lastLink;
  };
  std::vector<OpenBlock> blocks_;
};

}  // namespace trelvani::testing
