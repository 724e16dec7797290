/*
 * Splits script lines into tokens and converts them to numbers and bytes, using ASCII rules that
 * do not depend on the locale. The readers take a zero-terminated line and a position and return
 * the position after what they consumed, so calls chain along the line without shared state. An
 * empty token means that nothing acceptable stood there.
 */
#include "compiler/tokens.h"

#include <cstring>

namespace trelvani {
namespace {

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::size_t SkipBlanks(const char* line, std::size_t pos) {
  while (IsBlank(line[pos])) ++pos;
  return pos;
}

// Copies characters from `pos` while `accept` holds, at most `limit` of them.
template <typename Accept>
std::size_t CopyRun(const char* line, std::size_t pos, char* token, std::size_t limit, Accept accept) {
  // The caller's buffer needs limit + 1 characters for the terminator. The end of the line is
  // tested apart from `accept`, since the word reader's test would accept a zero and run on.
  std::size_t n = 0;
  while (n < limit && line[pos] != '\0' && accept(line[pos])) token[n++] = line[pos++];
  token[n] = '\0';
  return pos;
}

}  // namespace

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsDelimiter(char c) {
  return IsBlank(c) || c == ';' || c == '/' || c == ':' || c == '#';
}

bool IsHexDigit(char c) {
  return IsDecimalDigit(c) || (AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'F');
}

std::size_t ReadWordToken(const char* line, std::size_t pos, char* token) {
  pos = SkipBlanks(line, pos);
  if (line[pos] != '\0' && IsDelimiter(line[pos])) {
    token[0] = line[pos];
    token[1] = '\0';
    return pos + 1;
  }
  // The delimiter that ends a word stays unread and becomes the next token: "LOOP#" gives "LOOP",
  // then "#".
  return CopyRun(line, pos, token, kTokenBufferSize - 1, [](char c) { return !IsDelimiter(c); });
}

std::size_t ReadHexToken(const char* line, std::size_t pos, char* token) {
  pos = SkipBlanks(line, pos);
  if (line[pos] != '\0' && !IsHexDigit(line[pos])) {
    token[0] = line[pos];
    token[1] = '\0';
    return pos + 1;
  }
  // Pairs need no blanks between them: "41424" gives "41", "42" and then "4", which counts as
  // 0x04.
  return CopyRun(line, pos, token, 2, IsHexDigit);
}

std::size_t ReadDigitToken(const char* line, std::size_t pos, char* token) {
  // A sixth digit stays at the returned position, so 600001 reads as "60000" with "1" left over.
  return CopyRun(line, SkipBlanks(line, pos), token, 5, IsDecimalDigit);
}

std::size_t ReadRestOfLine(const char* line, std::size_t pos, const char*& text, std::size_t& length) {
  return ReadTextAfterSlash(line, SkipBlanks(line, pos), text, length);
}

std::size_t ReadTextAfterSlash(const char* line, std::size_t pos, const char*& text, std::size_t& length) {
  // Points into `line` without copying, so the text lives only as long as the line.
  text = line + pos;
  length = std::strlen(text);
  return pos + length;
}

HexBytesResult ReadHexBytes(const char* line, std::size_t pos, std::uint8_t* bytes) {
  HexBytesResult result{0, false, pos};
  char token[kTokenBufferSize];
  while (line[result.pos] != '\0' && result.count < kHexBytesCapacity) {
    result.pos = ReadHexToken(line, result.pos, token);
    if (!IsHexDigit(token[0])) {
      // The bytes stored before the bad token stay counted, and `pos` is already past it.
      result.bad = true;
      break;
    }
    bytes[result.count++] = static_cast<std::uint8_t>(HexToInt(token));
  }
  return result;
}

unsigned HexToInt(const char* token) {
  unsigned value = 0;
  for (; IsHexDigit(*token); ++token) {
    const char c = AsciiUpper(*token);
    value = value * 16 + static_cast<unsigned>(IsDecimalDigit(c) ? c - '0' : c - 'A' + 10);
  }
  return value;
}

std::uint32_t DecimalToInt(const char* text) {
  std::uint32_t value = 0;
  for (; IsDecimalDigit(*text); ++text) value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  return value;
}

bool KeywordEquals(const char* token, const char* keyword) {
  // Running until both texts end makes a mere prefix fail: "LOG" against "LOGS" compares the
  // terminator with S.
  for (; *token != '\0' || *keyword != '\0'; ++token, ++keyword) {
    if (AsciiUpper(*token) != AsciiUpper(*keyword)) return false;
  }
  return true;
}

void ToUpperInPlace(char* token, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) token[i] = AsciiUpper(token[i]);
}

}  // namespace trelvani
