/*
 * Checks the CP932 encoder and decoder against fixed byte strings, then against each other. A
 * sweep over two-byte codes sends what the decoder gives through the encoder and back, so the two
 * tables must agree. Decoding goes through DecodeInPieces, which makes a new decoder for each
 * call, so no pending lead byte passes from case to case.
 */
#include "text/cp932.h"

#include <gtest/gtest.h>

#include "text/decoding.h"

namespace trelvani {
namespace {

using testing::DecodeInPieces;

TEST(Cp932Encode, GivesTheCodesWindowsSends) {
  struct Case {
    const char* what;
    std::u32string text;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {"ascii", U"AT\r\n", "AT\r\n"},
      {"kanji and kana", U"日本語かナ", "\x93\xfa\x96\x7b\x8c\xea\x82\xa9\x83\x69"},
      {"half-width katakana", U"ｱｲ", "\xb1\xb2"},
      // The look-alikes a Linux input method types, as Windows sends them.
      {"wave dash", U"〜", "\x81\x60"},
      {"fullwidth tilde", U"～", "\x81\x60"},
      {"minus sign", U"−", "\x81\x7c"},
      {"double vertical line", U"‖", "\x81\x61"},
      {"yen sign", U"¥", "\x5c"},
      // Characters with two codes take the one Windows picks.
      {"because: NEC row 13 over IBM", U"∵", "\x81\xe6"},
      {"small roman one: IBM over NEC-selected", U"ⅰ", "\xfa\x40"},
      {"user-defined area", U"\uE000", "\xf0\x40"},
  };
  for (const Case& c : cases) {
    const Cp932Encoding encoding = EncodeCp932(c.text);
    EXPECT_FALSE(encoding.unencodable.has_value()) << c.what;
    EXPECT_EQ(encoding.bytes, c.bytes) << c.what;
  }
}

TEST(Cp932EncodeRefusal, NamesTheFirstCharacterWithoutCodeAndGivesNoBytes) {
  struct Case {
    std::u32string text;
    char32_t character;
    std::size_t index;
  };
  // The index counts char32_t elements, so 😀 after "ok" is at 2. "ok" itself has codes, yet its
  // bytes must not come out either; with two characters lacking codes, the first is reported.
  for (const Case& c : {Case{U"ok😀", U'😀', 2}, Case{U"café", U'é', 3}, Case{U"\u00e9\u00e8", U'\u00e9', 0}}) {
    const Cp932Encoding encoding = EncodeCp932(c.text);
    ASSERT_TRUE(encoding.unencodable.has_value());
    EXPECT_EQ(*encoding.unencodable, c.character);
    EXPECT_EQ(encoding.unencodableIndex, c.index);
    EXPECT_TRUE(encoding.bytes.empty());
  }
}

// Every code the decoder knows names a character that encodes to a code
// decoding to that same character (for the duplicates, Windows' choice).
TEST(Cp932Table, EveryDecodedCharacterEncodesBackToItself) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u32string decoded = DecodeInPieces<Cp932Decoder>(code);
      // A pair the decoder cannot join gives more than one character and is skipped: 0x81 0x7F
      // comes back as the undecoded 0x81, then 0x7F.
      if (decoded.size() != 1) continue;
      const Cp932Encoding encoding = EncodeCp932(decoded);
      ASSERT_FALSE(encoding.unencodable.has_value()) << std::hex << lead << trail;
      EXPECT_EQ(DecodeInPieces<Cp932Decoder>(encoding.bytes), decoded) << std::hex << lead << trail;
      ++checked;
    }
  }
  // Without this floor the sweep would pass even if the decoder joined no pair and every code was
  // skipped.
  EXPECT_GT(checked, 7000);
}

TEST(Cp932Decoder, DecodesStreamsCutAnywhere) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::size_t> cuts;
    std::u32string expected;
  };
  // Cuts are byte offsets: {1, 3} splits four bytes into 1, 2 and 1, so both characters straddle a
  // boundary. A lead that finds no valid trail must not swallow the next byte: after 0x85, 0x82
  // counts as a lead again and makes あ with 0xA0.
  const std::vector<Case> cases{
      {"whole", "\x93\xfa\x96\x7b", {}, U"日本"},
      {"lead byte ends a piece", "\x93\xfa\x96\x7b", {1, 3}, U"日本"},
      {"every byte its own piece",
       "A\x82\xa0"
       "B",
       {1, 2, 3},
       U"AあB"},
      {"half-width and single bytes", "\xb1\x80\xa0\xfd", {}, U"ｱ\u0080\uF8F0\uF8F1"},
      {"lead byte before a line end", "\x81\n", {}, std::u32string{UndecodedByte(0x81), U'\n'}},
      {"undefined pair, its second byte a lead", "\x85\x82\xa0", {1}, std::u32string{UndecodedByte(0x85), U'あ'}},
      {"trail out of range", "\x81\x7f", {}, std::u32string{UndecodedByte(0x81), U'\x7f'}},
      {"lead byte left at the end", "A\x93", {}, std::u32string{U'A', UndecodedByte(0x93)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeInPieces<Cp932Decoder>(c.bytes, c.cuts), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace trelvani
