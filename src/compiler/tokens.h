// Token readers and conversions over one script line (a NUL-terminated text
// of at most 127 characters). Each reader takes the position where reading
// starts and returns the position where the next reader must start. A missing
// token is an empty token; no reader fails otherwise.
//
// Script text is handled byte by byte: bytes above 0x7F (Shift-JIS or UTF-8
// text) are ordinary characters, never blanks or delimiters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelvani {

// Size of the token buffers the parser passes; a token never exceeds its line.
inline constexpr std::size_t kTokenBufferSize = 128;
// ReadHexBytes writes at most this many bytes: a line of 127 characters holds at most 63.
inline constexpr std::size_t kHexBytesCapacity = 64;

bool IsBlank(char c);
bool IsDelimiter(char c);
bool IsHexDigit(char c);

// Skips blanks; the token is one of ; / : # or the run of characters up to the
// next delimiter.
std::size_t ReadWordToken(const char* line, std::size_t pos, char* token);
// Skips blanks; the token is at most two hexadecimal digits, or one other character.
std::size_t ReadHexToken(const char* line, std::size_t pos, char* token);
// Skips blanks; the token is at most five decimal digits (empty when none).
std::size_t ReadDigitToken(const char* line, std::size_t pos, char* token);
// Skips blanks; the text is the rest of the line, trailing blanks included.
std::size_t ReadRestOfLine(const char* line, std::size_t pos, const char*& text, std::size_t& length);
// The text is the rest of the line from `pos`, leading blanks included.
std::size_t ReadTextAfterSlash(const char* line, std::size_t pos, const char*& text, std::size_t& length);

struct HexBytesResult {
  std::size_t count;  // bytes written, also those before a bad token
  bool bad;           // a token did not begin with a hexadecimal digit
  std::size_t pos;
};
// Reads hexadecimal byte tokens to the end of the line into `bytes` (room for
// kHexBytesCapacity); stops at the first token that is not hexadecimal.
HexBytesResult ReadHexBytes(const char* line, std::size_t pos, std::uint8_t* bytes);

// The value of a token of hexadecimal digits, most significant first.
unsigned HexToInt(const char* token);
// The value of the decimal digits at the start of `text`, wrapping at 32 bits.
std::uint32_t DecimalToInt(const char* text);
// Equality with ASCII letters matched case-insensitively, whatever the locale.
bool KeywordEquals(const char* token, const char* keyword);
// Upper-cases the ASCII letters of `token`.
void ToUpperInPlace(char* token, std::size_t length);

}  // namespace trelvani
