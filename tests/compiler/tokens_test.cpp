/*
 * Checks the functions that cut a script line into words, digit runs, hex bytes and loose text,
 * and those that convert or compare words. The word and digit readers fill the caller's buffer and
 * return the position to go on from, so calls are chained by handing that position back. An empty
 * word token marks the end of the line.
 */
#include "compiler/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvani {
namespace {

std::vector<std::string> WordTokens(const char* line) {
  std::vector<std::string> tokens;
  char token[kTokenBufferSize];
  std::size_t pos = 0;
  for (;;) {
    pos = ReadWordToken(line, pos, token);
    if (token[0] == '\0') return tokens;
    tokens.emplace_back(token);
  }
}

TEST(WordTokens, DelimitersAreTokensOfTheirOwn) {
  EXPECT_EQ(WordTokens("#f:ENCODE:1B"), (std::vector<std::string>{"#", "f", ":", "ENCODE", ":", "1B"}));
  EXPECT_EQ(WordTokens("# LOOP 5"), (std::vector<std::string>{"#", "LOOP", "5"}));
  EXPECT_EQ(WordTokens(" \t "), std::vector<std::string>{});
  EXPECT_EQ(WordTokens("#LOOP5;x"), (std::vector<std::string>{"#", "LOOP5", ";", "x"}));
  // Bytes above 0x7F are ordinary characters.
  EXPECT_EQ(WordTokens("\x82\xa0/\xe3\x81\x82"), (std::vector<std::string>{"\x82\xa0", "/", "\xe3\x81\x82"}));
}

struct HexCase {
  const char* text;
  std::vector<std::uint8_t> bytes;
  bool bad;
};

// Digits pair from the left, so ABC gives 0xAB and a lone C gives 0x0C. In 0x41 the 0 gives 0x00
// before the x stops the reading.
TEST(HexBytes, ReadsPairsAndStopsAtTheFirstBadToken) {
  const HexCase cases[] = {
      {"0102FF", {0x01, 0x02, 0xFF}, false},
      {"ABC", {0xAB, 0x0C}, false},
      {"0d 0a", {0x0D, 0x0A}, false},
      {"0D 0A ", {0x0D, 0x0A}, true},  // the blanks at the end make an empty token
      {"0x41", {0x00}, true},
      {"", {}, false},
      {" ;comment", {}, true},
      {"41 42 zz 43", {0x41, 0x42}, true},
  };
  for (const HexCase& c : cases) {
    std::uint8_t bytes[kHexBytesCapacity];
    const HexBytesResult result = ReadHexBytes(c.text, 0, bytes);
    // bytes is not initialised, so only its first count entries may be compared.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + result.count), c.bytes) << c.text;
    EXPECT_EQ(result.bad, c.bad) << c.text;
  }
}

TEST(DigitToken, TakesAtMostFiveDigits) {
  char token[kTokenBufferSize];
  const char* line = "123456 MS";
  std::size_t pos = ReadDigitToken(line, 0, token);
  EXPECT_STREQ(token, "12345");
  // Five digits were taken, so pos is 5 and the sixth digit is read as a word.
  ReadWordToken(line, pos, token);
  EXPECT_STREQ(token, "6");
  pos = ReadDigitToken("  MS", 0, token);
  EXPECT_STREQ(token, "");
  // The two blanks are skipped even though no digit follows.
  EXPECT_EQ(pos, 2u);
}

TEST(RestOfLine, KeepsTrailingBlanksAndTextAfterSlashKeepsLeadingOnes) {
  const char* line = "   abc  ";
  const char* text = nullptr;
  std::size_t length = 0;
  ReadRestOfLine(line, 0, text, length);
  EXPECT_EQ(std::string(text, length), "abc  ");
  ReadTextAfterSlash(line, 0, text, length);
  EXPECT_EQ(length, 8u);
  ReadRestOfLine("   ", 0, text, length);
  EXPECT_EQ(length, 0u);
}

TEST(Conversions, DecimalHexAndKeywords) {
  EXPECT_EQ(DecimalToInt("12x"), 12u);
  EXPECT_EQ(DecimalToInt("12"), 12u);
  EXPECT_EQ(DecimalToInt("x12"), 0u);
  EXPECT_EQ(DecimalToInt("4294967296"), 0u);  // wraps at 32 bits
  EXPECT_EQ(HexToInt("A"), 0x0Au);
  EXPECT_EQ(HexToInt("fF"), 0xFFu);
  EXPECT_TRUE(KeywordEquals("wait", "WAIT"));
  EXPECT_FALSE(KeywordEquals("WAIT1", "WAIT"));
  EXPECT_FALSE(KeywordEquals("WAI", "WAIT"));
  // These two bytes differ by 0x20, just as ASCII upper and lower case do.
  EXPECT_FALSE(KeywordEquals("\xe9", "\xc9"));  // only ASCII letters fold
  char text[] = "a.b~\xe9";
  ToUpperInPlace(text, 5);
  EXPECT_STREQ(text, "A.B~\xe9");
}

}  // namespace
}  // namespace trelvani
