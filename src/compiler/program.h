// A compiled script: the instruction list and the data area holding the bytes
// of its DATA, WAIT DATA and LOG instructions. Both have fixed sizes and live
// as long as the object that holds them; compiling only appends to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace trelvani {

enum Opcode : std::int32_t {
  OP_END_OF_CODE = 0,  // end of the list; a process reaching it ends
  OP_DATA = 1,         // operand: first byte in the data area; length: bytes to send
  OP_LOOP = 2,         // operand: pass count, 0 for ever
  OP_END = 3,          // closes the innermost loop
  OP_WAIT_TIME = 4,    // operand: milliseconds (signed)
  OP_WAIT_DATA = 5,    // operand: first byte in the data area; length: bytes awaited
  OP_WAIT_BYTE = 6,    // operand: received bytes to wait for
  OP_WAIT_SIGNAL = 7,  // operand: signal mask in byte 0, awaited level in byte 1 (0 on, 1 off)
  OP_PROCESS = 8,      // separates the processes of a script
  OP_LOG = 9,          // operand: first byte in the data area; length: text bytes
  OP_RTS = 10,         // operand: 16-bit flag, 1 on, 0 off
  OP_FCHANGE = 11,     // closes the log file and opens the next
  OP_EXIT = 12,        // operand: exit status 0 to 255; ends every process of the run
  OP_DTR = 13,         // operand: 1 on, 0 off
  OP_BREAK = 14,       // operand: milliseconds the line is held in the break state, 1 to 60000
  // A block that waits for the first of its cases. Its instructions, in
  // script order: EXPECT, then each CASE or TIMEOUT followed by the lines it
  // runs, then END_EXPECT. The length of each links to the block's next one.
  OP_EXPECT = 15,      // operand: the time limit in milliseconds (signed); length: slot of the first CASE,
                       // TIMEOUT or END_EXPECT
  OP_CASE = 16,        // operand: MakeCaseOperand; length: slot of the block's next CASE, TIMEOUT or END_EXPECT
  OP_TIMEOUT = 17,     // length: slot of the block's END_EXPECT
  OP_END_EXPECT = 18,  // closes a block; operand: the script line of its EXPECT (from 0); length: slot of its EXPECT
  // File transfers. Operand: the first byte of the name in the data area;
  // length: the name's bytes, as written in the script (relative to the
  // script's folder). The process owns the port until the transfer ends.
  OP_SEND_FILE = 19,       // sends the file's bytes as they are
  OP_XMODEM_SEND = 20,     // XMODEM, 128-byte blocks
  OP_XMODEM_SEND_1K = 21,  // XMODEM, 1024-byte blocks
  OP_YMODEM_SEND = 22,     // YMODEM batch of the one file
  OP_XMODEM_RECEIVE = 23,  // XMODEM into the file
  OP_YMODEM_RECEIVE = 24,  // YMODEM into the folder; an empty name: the script's folder
};

// True for the opcodes of file transfers.
constexpr bool IsTransferOpcode(std::int32_t opcode) {
  return opcode >= OP_SEND_FILE && opcode <= OP_YMODEM_RECEIVE;
}

struct Instruction {
  std::int32_t opcode;
  std::uint32_t operand;
  std::uint32_t length;
};

inline constexpr std::size_t kMaxInstructions = 512;
// One slot more than the instructions, for the end marker that always follows them.
inline constexpr std::size_t kInstructionSlots = kMaxInstructions + 1;
inline constexpr std::size_t kDataAreaSize = 1024;

// Signal masks carried by OP_WAIT_SIGNAL and the signal notices.
inline constexpr std::uint8_t SIG_EX1 = 0x01;
inline constexpr std::uint8_t SIG_EX2 = 0x02;
inline constexpr std::uint8_t SIG_EX3 = 0x04;
inline constexpr std::uint8_t SIG_EX4 = 0x08;
inline constexpr std::uint8_t SIG_DSR = 0x10;
inline constexpr std::uint8_t SIG_DCD = 0x20;
inline constexpr std::uint8_t SIG_RI = 0x40;
inline constexpr std::uint8_t SIG_CTS = 0x80;
// The signals the port's input lines drive.
inline constexpr std::uint8_t kPortInputSignals = SIG_CTS | SIG_DSR | SIG_DCD | SIG_RI;

// Levels as OP_WAIT_SIGNAL carries them.
inline constexpr std::uint8_t kWaitForOn = 0;
inline constexpr std::uint8_t kWaitForOff = 1;

constexpr std::uint32_t MakeSignalOperand(std::uint8_t mask, std::uint8_t level) {
  return static_cast<std::uint32_t>(mask) | (static_cast<std::uint32_t>(level) << 8);
}
constexpr std::uint8_t SignalMaskOf(std::uint32_t operand) {
  return operand & 0xFF;
}
constexpr std::uint8_t SignalLevelOf(std::uint32_t operand) {
  return (operand >> 8) & 0xFF;
}

// The cases a block may hold.
inline constexpr std::size_t kMaxExpectCases = 16;

// A CASE's bytes in the data area: the pattern, then one bit per pattern byte
// (bit i%8 of byte i/8, set for a ?? that stands for any byte).
constexpr std::uint32_t MakeCaseOperand(std::size_t dataPosition, std::size_t patternLength) {
  return static_cast<std::uint32_t>(dataPosition) | (static_cast<std::uint32_t>(patternLength) << 16);
}
constexpr std::uint32_t CaseDataOf(std::uint32_t operand) {
  return operand & 0xFFFF;
}
constexpr std::uint32_t CasePatternLengthOf(std::uint32_t operand) {
  return operand >> 16;
}
constexpr std::size_t WildcardBytesFor(std::size_t patternLength) {
  return (patternLength + 7) / 8;
}

// The instruction list and the data area of one compiled script. Every slot
// holds OP_END_OF_CODE until something is compiled into it (an empty program).
struct CompiledProgram {
  CompiledProgram() {
    for (Instruction& slot : instructions) slot = Instruction{OP_END_OF_CODE, 0, 0};
  }
  std::array<Instruction, kInstructionSlots> instructions;
  std::array<std::uint8_t, kDataAreaSize> data{};
  // The script file compiled into it (UTF-8), against whose folder the names
  // of file transfers are taken; empty for script text compiled from memory
  // (the current folder).
  std::string scriptPath;

  const Instruction* GetInstructionList() const { return instructions.data(); }
  const std::uint8_t* GetDataArea() const { return data.data(); }
  // The bytes of a DATA, WAIT DATA or LOG instruction, or a transfer's name.
  const std::uint8_t* BytesOf(const Instruction& instruction) const { return data.data() + instruction.operand; }
};

}  // namespace trelvani
