/*
 * Fills whole dump lines one byte at a time through WriteLineByte.
 */
#include "recording/hex_line.h"

#include <algorithm>

namespace trelvani {

// `out` needs prefix.size() + 65 characters a line: 48 hex, 16 shown, one line feed; no terminator
// follows.
void WriteWholeLinesPlain(const std::uint8_t* bytes, std::size_t lines, bool katakana, std::string_view prefix,
                          char* out) {
  for (std::size_t line = 0; line < lines; ++line, bytes += kHexLineBytes) {
    out = std::copy(prefix.begin(), prefix.end(), out);
    char* chars = out + kHexColumnLength;
    for (std::size_t i = 0; i < kHexLineBytes; ++i) WriteLineByte(i, bytes[i], katakana, out, chars);
    out = chars + kHexLineBytes;
    *out++ = '\n';
  }
}

}  // namespace trelvani
