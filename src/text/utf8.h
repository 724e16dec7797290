// UTF-8 decoded as it arrives in pieces, strictly: overlong forms, surrogates
// and code points beyond U+10FFFF start no character, and each byte of them is
// given as undecoded (the WHATWG decoder's rule for where an error ends).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "text/decoded_text.h"

namespace trelvani {

class Utf8Decoder {
 public:
  // Appends the characters of `bytes` to `out`; a character split across
  // calls is completed by the next one.
  void Decode(std::span<const std::uint8_t> bytes, std::u32string& out);
  // Appends the bytes of a character still incomplete, as undecoded.
  void Finish(std::u32string& out);

 private:
  void Start(std::uint8_t byte, std::u32string& out);
  void FlushPending(std::u32string& out);

  char32_t codePoint_ = 0;
  std::array<std::uint8_t, 3> pending_{};
  int pendingCount_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  std::uint8_t lower_ = 0x80;
  std::uint8_t upper_ = 0xBF;
};

// Appends the UTF-8 bytes of the code point `character` (at most U+10FFFF)
// to `out`.
void AppendUtf8(char32_t character, std::string& out);

}  // namespace trelvani
