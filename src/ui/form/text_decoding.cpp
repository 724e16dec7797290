/*
 * Decodes the input as UTF-8 and, if even one byte is left marked undecoded, starts over from the
 * same bytes as code page 932; marks still left become U+FFFD only at the end.
 */
#include "ui/form/text_decoding.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "text/cp932.h"
#include "text/decoded_text.h"
#include "text/utf8.h"

namespace trelvani {
namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char32_t kReplacementCharacter = 0xFFFD;

template <typename Decoder>
std::u32string DecodeWhole(std::span<const std::uint8_t> bytes) {
  Decoder decoder;
  std::u32string characters;
  decoder.Decode(bytes, characters);
  decoder.Finish(characters);
  return characters;
}

bool DecodedWhole(const std::u32string& characters) {
  return std::none_of(characters.begin(), characters.end(), IsUndecodedByte);
}

QString ToQString(std::u32string characters) {
  std::replace_if(characters.begin(), characters.end(), IsUndecodedByte, kReplacementCharacter);
  std::u32string_view text(characters);
  // Only one leading mark goes; a later U+FEFF stays in the text.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(1);
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Code page 932 as Windows reads it, from the same table on every platform:
// the system's own converter may be missing or differ.
QString DecodeScriptText(std::string_view bytes) {
  const std::span view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::u32string utf8 = DecodeWhole<Utf8Decoder>(view);
  // The bytes 82 A0 are not valid UTF-8, since 82 cannot start a character, so they go on to the
  // second decoder and give あ.
  if (DecodedWhole(utf8)) return ToQString(std::move(utf8));
  return ToQString(DecodeWhole<Cp932Decoder>(view));
}

}  // namespace trelvani
