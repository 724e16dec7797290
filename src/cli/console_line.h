// A line of `trelvani-cli run --console` as the bytes it sends. A text line
// is UTF-8 (as a terminal or a file gives it) and goes out in the console's
// encoding, Shift-JIS as code page 932 or UTF-8, followed by the line end
// chosen. A line that starts with ':' gives the bytes themselves in
// hexadecimal, two digits each, blanks between them allowed (":0D 0A",
// ":1B5B41"), as the script language writes them; it goes out as it is,
// without a line end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelvani {

enum class ConsoleEncoding { kShiftJis, kUtf8 };
enum class ConsoleLineEnd { kNone, kCr, kLf, kCrLf };

inline constexpr char kHexLinePrefix = ':';

struct ConsoleLineBytes {
  std::vector<std::uint8_t> bytes;  // what to send; empty when refused
  std::string refusal;              // why nothing of the line is sent; "" when it is
};

// The bytes of `line` (without its line feed), or a refusal that names what
// cannot be sent: a byte that is not UTF-8, a character Shift-JIS has no code
// for, a hex line that is not whole bytes.
ConsoleLineBytes EncodeConsoleLine(std::string_view line, ConsoleEncoding encoding, ConsoleLineEnd lineEnd);

}  // namespace trelvani
