/*
 * Turns one console line into the bytes to send, or into a refusal that carries no bytes. A
 * leading ':' takes the hex path, which returns before any encoding or line end is applied. Other
 * text is decoded first, to prove that it is UTF-8, then kept as its original bytes or converted
 * to code page 932, and the line end is added last. Positions in refusals count from 1: columns of
 * the whole line for hex, characters for text.
 */
#include "cli/console_line.h"

#include <cstdio>

#include "text/cp932.h"
#include "text/utf8.h"

namespace trelvani {
namespace {

std::string_view LineEndBytes(ConsoleLineEnd lineEnd) {
  switch (lineEnd) {
    case ConsoleLineEnd::kNone:
      return "";
    case ConsoleLineEnd::kCr:
      return "\r";
    case ConsoleLineEnd::kLf:
      return "\n";
    case ConsoleLineEnd::kCrLf:
      break;
  }
  return "\r\n";
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

ConsoleLineBytes Refused(std::string refusal) {
  return {{}, std::move(refusal)};
}

// `hex` is the line after its ':'; columns are counted in the whole line.
ConsoleLineBytes HexLineBytes(std::string_view hex) {
  ConsoleLineBytes line;
  for (std::size_t at = 0; at < hex.size();) {
    if (hex[at] == ' ' || hex[at] == '\t') {
      ++at;
      continue;
    }
    const int high = HexDigitValue(hex[at]);
    // A pair cut off by the end of the line gets -1 here, so it is refused just like a wrong
    // digit.
    const int low = at + 1 < hex.size() ? HexDigitValue(hex[at + 1]) : -1;
    if (high < 0 || low < 0) {
      // The high digit is blamed first. `at + 1` may lie one past the end, hence the bounds test
      // before hex[bad]: for ":0D 0", `at` is 3 and `bad` is 4, the size of "0D 0", so the message
      // says column 6, the end of the line.
      const std::size_t bad = high < 0 ? at : at + 1;
      const std::string what = bad < hex.size() ? "'" + std::string(1, hex[bad]) + "'" : "the end of the line";
      // The 2 is one for the ':' already cut off and one for counting from 1.
      return Refused("column " + std::to_string(bad + 2) + ": " + what +
                     " where a hex byte needs a digit (two digits per byte, as :0D 0A)");
    }
    line.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    at += 2;
  }
  if (line.bytes.empty()) return Refused("a line that starts with ':' gives hex bytes, and this one has none");
  return line;
}

std::string CodePointName(char32_t character) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
  return name;
}

std::string ByteName(std::uint8_t byte) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%02X", byte);
  return name;
}

// The characters of a UTF-8 line, or a refusal naming the first byte that
// is not UTF-8.
std::u32string DecodeUtf8Line(std::string_view text, std::string& refusal) {
  std::u32string characters;
  Utf8Decoder decoder;
  decoder.Decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), characters);
  decoder.Finish(characters);
  for (std::size_t index = 0; index < characters.size(); ++index) {
    if (IsUndecodedByte(characters[index])) {
      refusal = "character " + std::to_string(index + 1) + ": the byte " +
                ByteName(ByteOfUndecoded(characters[index])) + " is not UTF-8";
      return {};
    }
  }
  return characters;
}

}  // namespace

// An empty line is not refused: it gives just the line end, or no bytes at all with kNone. Tell a
// refusal by its text, not by empty bytes.
ConsoleLineBytes EncodeConsoleLine(std::string_view line, ConsoleEncoding encoding, ConsoleLineEnd lineEnd) {
  if (!line.empty() && line.front() == kHexLinePrefix) return HexLineBytes(line.substr(1));
  std::string refusal;
  const std::u32string characters = DecodeUtf8Line(line, refusal);
  if (!refusal.empty()) return Refused(std::move(refusal));
  std::string bytes(line);
  if (encoding == ConsoleEncoding::kShiftJis) {
    const Cp932Encoding encoded = EncodeCp932(characters);
    if (encoded.unencodable) {
      std::string shown;
      AppendUtf8(*encoded.unencodable, shown);
      return Refused("character " + std::to_string(encoded.unencodableIndex + 1) + ": \"" + shown + "\" (" +
                     CodePointName(*encoded.unencodable) + ") has no Shift-JIS code");
    }
    bytes = encoded.bytes;
  }
  bytes += LineEndBytes(lineEnd);
  return {std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}};
}

}  // namespace trelvani
