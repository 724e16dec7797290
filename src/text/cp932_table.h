// The tables of code page 932, generated from the codec that follows
// Windows' own table (scripts/generate_cp932_table.py).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace trelvani::cp932 {

inline constexpr char16_t kNoCharacter = 0xFFFF;
inline constexpr std::size_t kLeadCount = 60;    // 81-9F and E0-FC
inline constexpr std::size_t kTrailCount = 192;  // 40-FF
inline constexpr std::uint8_t kFirstTrail = 0x40;

// The character of each single byte, or kNoCharacter for a lead byte and the
// bytes that start nothing.
extern const std::array<char16_t, 256> kSingleByte;
// The character of each lead and trail byte pair, or kNoCharacter.
extern const std::array<std::array<char16_t, kTrailCount>, kLeadCount> kDoubleByte;

struct Encoded {
  char16_t character;
  std::uint16_t code;  // one byte (below 0x100) or lead << 8 | trail
};
// Every character that has a code, sorted by character.
extern const std::array<Encoded, 9411> kEncoding;

}  // namespace trelvani::cp932
