/*
 * Converts between code points and code page 932 bytes through the generated tables. Encoding is
 * all or nothing: the first character without a code empties the result. Decoding goes byte by
 * byte and carries a waiting lead byte in lead_ from one call to the next, so Finish must follow
 * the last piece or that byte is lost.
 */
#include "text/cp932.h"

#include <algorithm>
#include <utility>

#include "text/cp932_table.h"

namespace trelvani {
namespace {

// Joins the two lead ranges into one row number without a gap: 81 to 9F give 0 to 30, E0 to FC
// give 31 to 59.
std::optional<std::size_t> LeadIndex(std::uint8_t byte) {
  if (byte >= 0x81 && byte <= 0x9F) return byte - 0x81;
  if (byte >= 0xE0 && byte <= 0xFC) return byte - 0xE0 + 0x1F;
  return std::nullopt;
}

char16_t DoubleByteCharacter(std::size_t leadIndex, std::uint8_t trail) {
  // A byte below 40 would wrap the unsigned column index.
  if (trail < cp932::kFirstTrail) return cp932::kNoCharacter;
  return cp932::kDoubleByte[leadIndex][trail - cp932::kFirstTrail];
}

std::optional<std::uint16_t> CodeOf(char32_t character) {
  if (character > 0xFFFF) return std::nullopt;  // the table has no character beyond the BMP
  const auto found =
      std::lower_bound(cp932::kEncoding.begin(), cp932::kEncoding.end(), character,
                       [](const cp932::Encoded& entry, char32_t value) { return entry.character < value; });
  // The search stops at the first entry not below the character, which may be a larger one.
  if (found == cp932::kEncoding.end() || found->character != character) return std::nullopt;
  return found->code;
}

void AppendCode(std::uint16_t code, std::string& bytes) {
  if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
  bytes.push_back(static_cast<char>(code & 0xFF));
}

}  // namespace

Cp932Encoding EncodeCp932(std::u32string_view text) {
  Cp932Encoding result;
  result.bytes.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::optional<std::uint16_t> code = CodeOf(text[i]);
    if (!code) {
      result.bytes.clear();
      result.unencodable = text[i];
      result.unencodableIndex = i;
      return result;
    }
    AppendCode(*code, result.bytes);
  }
  return result;
}

void Cp932Decoder::Decode(std::span<const std::uint8_t> bytes, std::u32string& out) {
  for (const std::uint8_t byte : bytes) {
    if (lead_) {
      const std::uint8_t lead = *std::exchange(lead_, std::nullopt);
      // lead_ only ever holds a byte LeadIndex accepted, so the index is there. After 81 0A, which
      // is no pair, 0x110081 goes out and 0A is looked up alone.
      const char16_t character = DoubleByteCharacter(*LeadIndex(lead), byte);
      if (character != cp932::kNoCharacter) {
        out.push_back(character);
        continue;
      }
      // No character: the lead byte is shown as it is, and this byte starts
      // afresh (it may be a line end or the start of the next character).
      out.push_back(UndecodedByte(lead));
    }
    if (LeadIndex(byte)) {
      lead_ = byte;
      continue;
    }
    const char16_t character = cp932::kSingleByte[byte];
    out.push_back(character == cp932::kNoCharacter ? UndecodedByte(byte) : char32_t{character});
  }
}

void Cp932Decoder::Finish(std::u32string& out) {
  if (lead_) out.push_back(UndecodedByte(*std::exchange(lead_, std::nullopt)));
}

}  // namespace trelvani
