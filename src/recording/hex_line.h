// The monitor's whole line of 16 bytes, which a fast port fills thousands of
// times a second: the hex column (each byte's two upper-case digits and a
// space, 48 characters) and the character column (each byte as itself when
// printable, else ".", 16 characters).
//
// A byte prints as itself when it is 0x20-0x7E, and also 0xA1-0xDF (the
// single-byte katakana) when `katakana` is set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trelvani {

inline constexpr std::size_t kHexLineBytes = 16;
inline constexpr std::size_t kHexColumnLength = 3 * kHexLineBytes;
inline constexpr std::size_t kMostPrefixLength = 16;

constexpr bool IsShownAsItself(unsigned byte, bool katakana) {
  if (byte >= 0x20 && byte <= 0x7E) return true;
  return katakana && byte >= 0xA1 && byte <= 0xDF;
}

// Each byte value's two hex digits, looked up rather than computed.
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t byte = 0; byte < pairs.size(); ++byte)
    pairs[byte] = {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
  return pairs;
}();

// Writes byte `slot` of a line: its hex pair and the space after it in the
// hex column at `hex`, its character in the column at `chars`.
inline void WriteLineByte(std::size_t slot, std::uint8_t byte, bool katakana, char* hex, char* chars) {
  hex[3 * slot] = kHexPairs[byte][0];
  hex[3 * slot + 1] = kHexPairs[byte][1];
  hex[3 * slot + 2] = ' ';
  chars[slot] = IsShownAsItself(byte, katakana) ? static_cast<char>(byte) : '.';
}

// Writes `lines` lines of 16 of `bytes` one after another at `out`, each
// `prefix` (at most kMostPrefixLength characters), the hex column, the
// character column and a line feed.
using WholeLinesWriter = void (*)(const std::uint8_t* bytes, std::size_t lines, bool katakana, std::string_view prefix,
                                  char* out);

// A byte at a time, on any processor.
void WriteWholeLinesPlain(const std::uint8_t* bytes, std::size_t lines, bool katakana, std::string_view prefix,
                          char* out);

// The fastest writer this processor runs (the plain one where no faster one
// is built for it). All writers write the same characters.
WholeLinesWriter FastestWholeLinesWriter();

}  // namespace trelvani
