#include "recording/hex_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelvani {
namespace {

constexpr char kGuard = '#';

// What `write` puts down for `bytes` (whole lines of 16) after `prefix`, with
// a guard character after the end, so that a writer that strays past its
// lines shows.
std::string Written(WholeLinesWriter write, const std::vector<std::uint8_t>& bytes, bool katakana,
                    std::string_view prefix) {
  const std::size_t lines = bytes.size() / kHexLineBytes;
  std::string out(lines * (prefix.size() + kHexColumnLength + kHexLineBytes + 1) + 1, kGuard);
  write(bytes.data(), lines, katakana, prefix, out.data());
  return out;
}

TEST(HexLineTest, PlainWriterWritesPrefixPairsSpacesCharactersAndLineFeeds) {
  const std::vector<std::uint8_t> bytes = {'O',  'K',  0x0D, 0x0A, 0x00, 0x1F, 0x20, 0x7E,  // first line
                                           0x7F, 0x80, 0xA0, 0xA1, 0xB1, 0xDF, 0xE0, 0xFF,  //
                                           'a',  'b',  'c',  'd',  'e',  'f',  'g',  'h',   // second line
                                           'i',  'j',  'k',  'l',  'm',  'n',  'o',  'p'};
  const std::string first = "R: 4F 4B 0D 0A 00 1F 20 7E 7F 80 A0 A1 B1 DF E0 FF ";
  const std::string second = "R: 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 abcdefghijklmnop\n#";
  EXPECT_EQ(Written(WriteWholeLinesPlain, bytes, false, "R: "), first + "OK.... ~........\n" + second);
  EXPECT_EQ(Written(WriteWholeLinesPlain, bytes, true, "R: "), first + "OK.... ~...\xA1\xB1\xDF..\n" + second);
}

// The fast writer must agree with the plain one on every byte value in every
// place of a line, with and without katakana, after either prefix.
TEST(HexLineTest, FastestWriterMatchesThePlainOneForEveryByteValue) {
  std::vector<std::uint8_t> bytes;
  for (unsigned shift = 0; shift < kHexLineBytes; ++shift) {
    for (unsigned value = 0; value < 256; ++value) {
      bytes.push_back(static_cast<std::uint8_t>((value & 0xF0) | ((value + shift) & 0x0F)));
    }
  }
  const WholeLinesWriter fastest = FastestWholeLinesWriter();
  for (const bool katakana : {false, true}) {
    for (const std::string_view prefix : {"S: ", "12:34:56.789 S: "}) {
      EXPECT_EQ(Written(fastest, bytes, katakana, prefix), Written(WriteWholeLinesPlain, bytes, katakana, prefix))
          << "katakana " << katakana << ", prefix \"" << prefix << '"';
    }
  }
}

}  // namespace
}  // namespace trelvani
