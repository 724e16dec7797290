// What the decoders give: Unicode code points, and for each byte that starts
// no character of the encoding, a value above Unicode's range that carries the
// byte, so a caller can show it as it is (for example as <81>) rather than
// lose it to a replacement character.
#pragma once

#include <cstdint>
#include <string>

namespace trelvani {

inline constexpr char32_t kUndecodedByteBase = 0x110000;

constexpr char32_t UndecodedByte(std::uint8_t byte) {
  return kUndecodedByteBase + byte;
}

constexpr bool IsUndecodedByte(char32_t value) {
  return value >= kUndecodedByteBase && value < kUndecodedByteBase + 0x100;
}

constexpr std::uint8_t ByteOfUndecoded(char32_t value) {
  return static_cast<std::uint8_t>(value - kUndecodedByteBase);
}

}  // namespace trelvani
