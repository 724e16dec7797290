// Code page 932, Shift-JIS as Windows has it: the one table Windows uses both
// ways, including the look-alikes its converter accepts (〜 U+301C and ～
// U+FF5E both go out as 81 60, − U+2212 as 81 7C, ¥ as 5C). A character the
// table has no code for is reported, never replaced by "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/decoded_text.h"

namespace trelvani {

struct Cp932Encoding {
  std::string bytes;  // every character's code, when all have one
  // The first character with no code, and its index in the text; bytes is
  // then empty, as nothing of the text should go out.
  std::optional<char32_t> unencodable;
  std::size_t unencodableIndex = 0;
};

Cp932Encoding EncodeCp932(std::u32string_view text);

// Decodes a stream that arrives in pieces: a lead byte at the end of one
// piece is kept and joined with the first byte of the next.
class Cp932Decoder {
 public:
  // Appends the characters of `bytes` to `out`; a byte that starts no
  // character, or a lead byte followed by no valid trail, is appended as
  // UndecodedByte(byte).
  void Decode(std::span<const std::uint8_t> bytes, std::u32string& out);
  // Appends the lead byte still waiting, if any, as undecoded.
  void Finish(std::u32string& out);

 private:
  std::optional<std::uint8_t> lead_;
};

}  // namespace trelvani
