// The script's settings: eleven registers laid over 32 words of 16 bits. A
// store of all-zero words reads back as every register's default: a word
// register holds its value minus a bias, and a text register each character
// minus the matching character of its default text.
//
// Threads: written on the user-interface thread (the reset before a script is
// opened, the settings of the script being compiled); the worker reads
// REG_ENCODE, REG_OMIT_COUNT and REG_OMIT_DATA for every received byte. Each
// word is an atomic 16-bit value, so a reader never sees half a word.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace trelvani {

inline constexpr int REG_ENCODE = 4;      // bit 15 on, low byte the value; 0 off
inline constexpr int REG_STOPBITS = 5;    // stop bits asked for; only 2 has an effect
inline constexpr int REG_EX_IN_12 = 6;    // EX1 in bits 0-3, EX2 in bits 4-7; 1 means in use
inline constexpr int REG_EX_IN_34 = 7;    // EX3 and EX4, the same way
inline constexpr int REG_OMIT_COUNT = 8;  // valid values of REG_OMIT_DATA, 0 to 10
inline constexpr int REG_OMIT_DATA = 9;   // up to 10 byte values left out of display and log
inline constexpr int REG_LFEXT = 10;      // log file extension: 3 characters and a NUL

inline constexpr std::size_t kRegisterWords = 32;
inline constexpr std::size_t kMaxOmittedBytes = 10;
inline constexpr std::size_t kLogExtensionCapacity = 4;

class OptionRegisters {
 public:
  OptionRegisters() = default;
  OptionRegisters(const OptionRegisters&) = delete;
  OptionRegisters& operator=(const OptionRegisters&) = delete;

  // Every accessor taking an id returns false without a change for an id that
  // is not a register, or a missing buffer; true on success.

  // The register's first word becomes value minus bias, kept to 16 bits.
  bool SetRegisterWord(int id, std::uint32_t value);
  // `value` becomes the first word plus bias.
  bool GetRegisterWord(int id, std::uint32_t& value) const;
  // Stores `count` characters of `text` (padded with NULs to the register's
  // length); false when count exceeds the length (the rest is dropped).
  bool SetRegisterText(int id, const char* text, std::size_t count);
  // Writes the register's characters, then a NUL if room is left; false when
  // `capacity` is smaller than the register's length.
  bool GetRegisterText(int id, char* buffer, std::size_t capacity) const;
  // Copies bytes into the register's area from `offset` on; false when the
  // area ends first (the bytes before its end are written).
  bool CopyRegisterBytes(int id, const std::uint8_t* bytes, std::size_t offset, std::size_t count);
  // Copies the register's whole area into `buffer` (no NUL).
  bool GetRegisterBytes(int id, std::uint8_t* buffer) const;

  // EX input n (1 to 4): set or test its 4-bit field.
  bool SetExInput(int n, unsigned value);
  bool TestExInput(int n, unsigned value) const;

  // True when `byte` is one of the valid REG_OMIT_DATA values.
  bool IsOmittedByte(std::uint8_t byte) const;

  // Convenience readers of the registers in use.
  std::uint32_t Word(int id) const;

 private:
  std::uint16_t LoadWord(std::size_t index) const { return words_[index].load(std::memory_order_relaxed); }
  void StoreWord(std::size_t index, std::uint16_t value) { words_[index].store(value, std::memory_order_relaxed); }
  std::uint8_t LoadByte(std::size_t wordIndex, std::size_t byteIndex) const;
  void StoreByte(std::size_t wordIndex, std::size_t byteIndex, std::uint8_t value);

  std::array<std::atomic<std::uint16_t>, kRegisterWords> words_{};
};

// What the document does to the registers before a script is opened and when
// the script is cleared: ENCODE off, one stop bit, no EX inputs, no omitted
// bytes, extension "LOG". REG_OMIT_DATA keeps its bytes. (The port's stop bits
// are the caller's.)
void ResetScriptSettings(OptionRegisters& registers);

}  // namespace trelvani
