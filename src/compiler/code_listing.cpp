/*
 * Turns the option registers and a compiled program back into readable text. The setting lines
 * come first, then the instructions are walked in slot order up to the end mark, each opcode
 * choosing how its operand is read: as a number, as packed fields or as a place in the shared data
 * area. Transfer opcodes are not in the switch; they are looked up in a table of statements. One
 * string is reused for the instruction lines and copied into the list.
 */
#include "compiler/code_listing.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "compiler/transfer_statements.h"

namespace trelvani {
namespace {

// Cuts the result at 63 characters, so it serves for numbers and short words; names and byte runs
// are appended to the line piece by piece instead.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

void AppendBytes(std::string& line, const std::uint8_t* bytes, std::size_t count, const char* format) {
  for (std::size_t i = 0; i < count; ++i) line += Format(format, bytes[i]);
}

void AppendSettingLines(std::vector<std::string>& list, const OptionRegisters& registers) {
  const std::uint32_t encode = registers.Word(REG_ENCODE);
  // Bit 0x8000 decides whether the line appears, and only the low byte is shown: 0x8041 lists as
  // "f: ENCODE 41".
  if ((encode & 0x8000u) != 0) list.push_back(Format("f: ENCODE %X", encode & 0xFFu));
  if (registers.Word(REG_STOPBITS) == 2) list.push_back(Format("f: STOPBITS %d", 2));
  for (int n = 1; n <= 4; ++n) {
    if (registers.TestExInput(n, 1)) list.push_back(Format("f: EX%d IN", n));
  }
  const std::uint32_t omitted = registers.Word(REG_OMIT_COUNT);
  if (omitted > 0) {
    std::uint8_t values[kMaxOmittedBytes];
    registers.GetRegisterBytes(REG_OMIT_DATA, values);
    // The listing has always spelt this line OIMT; saved listings rely on it.
    std::string line = "f: OIMT";
    // The cap keeps the read inside `values` whatever count the register holds. Unlike the data
    // lines, %X does not pad: 0x0A lists as A.
    AppendBytes(line, values, std::min<std::size_t>(omitted, kMaxOmittedBytes), " %X");
    list.push_back(line);
  }
  // One zeroed byte more than the capacity passed on, so a text that fills it still ends in a
  // zero.
  char extension[kLogExtensionCapacity + 1] = {};
  registers.GetRegisterText(REG_LFEXT, extension, kLogExtensionCapacity);
  list.push_back(std::string("f: LFEXT ") + extension);
}

// Compares the whole mask, not single bits, so a value that matches no case gives an empty text.
const char* SignalName(std::uint8_t mask) {
  switch (mask) {
    case SIG_CTS:
      return "CTS";
    case SIG_EX1:
      return "EX1";
    case SIG_EX2:
      return "EX2";
    case SIG_EX3:
      return "EX3";
    case SIG_EX4:
      return "EX4";
    case SIG_DSR:
      return "DSR";
    case SIG_DCD:
      return "DCD";
    case SIG_RI:
      return "RI";
    default:
      return "";
  }
}

const char* LevelName(std::uint8_t level) {
  if (level == kWaitForOn) return "ON";
  if (level == kWaitForOff) return "OFF";
  return "";
}

// A CASE's pattern, a wildcard as ??.
void AppendPattern(std::string& line, const CompiledProgram& program, const Instruction& instruction) {
  // The pattern length comes from the operand, because a CASE's length field holds its link to
  // another instruction.
  const std::uint32_t length = CasePatternLengthOf(instruction.operand);
  const std::uint8_t* bytes = program.data.data() + CaseDataOf(instruction.operand);
  // Pattern and wildcard bits must lie wholly inside the data area; otherwise the line stays a
  // bare CASE and none of them is read.
  if (CaseDataOf(instruction.operand) + length + WildcardBytesFor(length) > kDataAreaSize) return;
  const std::uint8_t* wildcards = bytes + length;
  for (std::uint32_t i = 0; i < length; ++i) {
    // Wildcard bits run from the lowest bit up: pattern byte 10 is bit 2 of the second wildcard
    // byte.
    line += (wildcards[i / 8] >> (i % 8)) & 1u ? std::string(" ??") : Format(" %2.2X", bytes[i]);
  }
}

// A transfer as its statement writes it: "XMODEM SEND fw.bin 1K".
void AppendTransfer(std::string& line, const CompiledProgram& program, const Instruction& instruction,
                    const TransferStatement& statement) {
  line += std::string(statement.keyword) + " " + statement.direction;
  // The length bounds the name, which need not end in a zero.
  const std::string_view name(reinterpret_cast<const char*>(program.BytesOf(instruction)), instruction.length);
  if (!name.empty()) line += " " + QuotedName(name);
  if (*statement.option != '\0') line += std::string(" ") + statement.option;
}

// The line of one instruction, or false for an opcode that lists nothing.
bool InstructionLine(const CompiledProgram& program, const Instruction& instruction, int number, std::string& line) {
  line = std::to_string(number) + ": ";
  switch (instruction.opcode) {
    case OP_DATA:
      line += "DATA";
      AppendBytes(line, program.BytesOf(instruction), instruction.length, " %2.2X");
      return true;
    case OP_LOOP:
      line += instruction.operand == 0 ? std::string("LOOP EVER") : Format("LOOP %u", instruction.operand);
      return true;
    case OP_END:
      line += "END";
      return true;
    case OP_WAIT_TIME:
      // The operand is unsigned but carries a signed time, so 0xFFFFFFFF lists as -1.
      line += Format("WAIT TIME %ld", static_cast<long>(static_cast<std::int32_t>(instruction.operand)));
      return true;
    case OP_WAIT_DATA:
      line += "WAIT DATA";
      AppendBytes(line, program.BytesOf(instruction), instruction.length, " %2.2X");
      return true;
    case OP_WAIT_BYTE:
      line += Format("WAIT BYTE %u", instruction.operand);
      return true;
    case OP_WAIT_SIGNAL:
      // No space parts signal and level: "WAIT CTSON".
      line += std::string("WAIT ") + SignalName(SignalMaskOf(instruction.operand)) +
              LevelName(SignalLevelOf(instruction.operand));
      return true;
    case OP_PROCESS:
      line += "PROCESS";
      return true;
    case OP_LOG:
      line += "LOG ";
      line.append(reinterpret_cast<const char*>(program.BytesOf(instruction)), instruction.length);
      return true;
    case OP_RTS:
      // Only the low 16 bits count here, while DTR tests the whole operand.
      line += (instruction.operand & 0xFFFFu) != 0 ? "RTS ON" : "RTS OFF";
      return true;
    case OP_FCHANGE:
      line += "FCHANGE";
      return true;
    case OP_EXIT:
      line += Format("EXIT %u", instruction.operand);
      return true;
    case OP_DTR:
      line += instruction.operand != 0 ? "DTR ON" : "DTR OFF";
      return true;
    case OP_BREAK:
      line += Format("BREAK %u", instruction.operand);
      return true;
    case OP_EXPECT:
      line += Format("EXPECT %ld", static_cast<long>(static_cast<std::int32_t>(instruction.operand)));
      return true;
    case OP_CASE:
      line += "CASE";
      AppendPattern(line, program, instruction);
      return true;
    case OP_TIMEOUT:
      line += "TIMEOUT";
      return true;
    case OP_END_EXPECT:
      line += "END EXPECT";
      return true;
    default:
      break;
  }
  const TransferStatement* transfer = TransferStatementOf(instruction.opcode);
  if (transfer == nullptr) return false;
  AppendTransfer(line, program, instruction, *transfer);
  return true;
}

}  // namespace

void BuildCodeListing(std::vector<std::string>& list, bool append, const CompiledProgram& program,
                      const OptionRegisters& registers) {
  if (!append) list.clear();
  AppendSettingLines(list, registers);
  std::string line;
  // A full program may have no end mark within the limit, so the index ends the walk too.
  for (std::size_t i = 0; i < kMaxInstructions; ++i) {
    const Instruction& instruction = program.instructions[i];
    if (instruction.opcode == OP_END_OF_CODE) break;
    // The number is the slot, so an instruction that lists nothing leaves a gap in the numbering
    // and later ones keep theirs.
    if (InstructionLine(program, instruction, static_cast<int>(i), line)) list.push_back(line);
  }
}

}  // namespace trelvani
