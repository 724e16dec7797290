/*
 * Checks the UTF-8 decoder on whole, split and malformed input, and AppendUtf8 by decoding what it
 * wrote. Malformed bytes must each come out as their own UndecodedByte character, in order, so
 * none is lost and the text after them still decodes.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include "text/decoding.h"

namespace trelvani {
namespace {

using testing::DecodeInPieces;

std::u32string Undecoded(std::initializer_list<std::uint8_t> bytes) {
  std::u32string out;
  for (const std::uint8_t byte : bytes) out.push_back(UndecodedByte(byte));
  return out;
}

TEST(Utf8Decoder, DecodesCharactersSplitAcrossPieces) {
  const std::string text = "a\xc3\xa9\xe3\x81\x82\xf0\x9f\x98\x80";  // a é あ 😀
  const std::u32string expected = U"aéあ😀";
  // The ends are included: a cut at 0 or at 10, the full size, hands the decoder an empty piece,
  // which must change nothing.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(DecodeInPieces<Utf8Decoder>(text, {cut}), expected) << "cut at " << cut;
  }
  EXPECT_EQ(DecodeInPieces<Utf8Decoder>(text, {1, 2, 3, 4, 5, 6, 7, 8, 9}), expected);
}

TEST(Utf8Decoder, GivesTheBytesOfMalformedSequencesAsTheyAre) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u32string expected;
  };
  // "A" stands in a literal of its own after a hex escape, since \x81A would be read as one
  // escape.
  const std::vector<Case> cases{
      {"overlong two-byte form", "\xc0\x80", Undecoded({0xc0, 0x80})},
      {"overlong three-byte form", "\xe0\x80\x80", Undecoded({0xe0, 0x80, 0x80})},
      {"surrogate", "\xed\xa0\x80", Undecoded({0xed, 0xa0, 0x80})},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", Undecoded({0xf4, 0x90, 0x80, 0x80})},
      {"lone continuation",
       "\x80"
       "A",
       Undecoded({0x80}) + U"A"},
      {"truncated before ASCII",
       "\xe3\x81"
       "A",
       Undecoded({0xe3, 0x81}) + U"A"},
      {"truncated before a new start", "\xe3\xc3\xa9", Undecoded({0xe3}) + U"é"},
      {"truncated at the end", "A\xf0\x9f\x98", U"A" + Undecoded({0xf0, 0x9f, 0x98})},
      {"never valid", "\xff\xfe", Undecoded({0xff, 0xfe})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeInPieces<Utf8Decoder>(c.bytes), c.expected) << c.what;
  }
}

// Each length's first and last code point, and a character of each length.
TEST(AppendUtf8, WritesWhatTheDecoderReadsBack) {
  // Listed as numbers because a string literal starting with U+0000 would give an empty string
  // here.
  const std::u32string characters = {0x00, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, U'é', U'〜', U'😀'};
  std::string bytes;
  for (const char32_t character : characters) AppendUtf8(character, bytes);
  // The last three characters take 2 + 3 + 4 = 9 bytes. Comparing them with fixed bytes catches an
  // error that encoder and decoder share, which the round trip below would not show.
  EXPECT_EQ(bytes.substr(bytes.size() - 9), "\xc3\xa9\xe3\x80\x9c\xf0\x9f\x98\x80");
  EXPECT_EQ(DecodeInPieces<Utf8Decoder>(bytes, {}), characters);
}

}  // namespace
}  // namespace trelvani
