/*
 * Turns console bytes into UTF-8 text in which control characters and undecodable bytes stay
 * readable as hex in angle brackets. Decode runs the bytes through the decoder picked by the
 * encoding, then appends each resulting code point's visible form to the caller's string. The
 * decoder object lives on from call to call until Reset swaps in a fresh one.
 */
#include "ui/traffic_decoder.h"

#include <variant>

#include "text/cp932.h"
#include "text/utf8.h"

namespace trelvani {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes, the upper bits first: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendByteValue(std::uint8_t byte, std::string& out) {
  out += '<';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
  out += '>';
}

void AppendVisible(char32_t c, std::string& out) {
  // Tested first, because such a value stands for a raw byte and must not be encoded as a
  // character.
  if (IsUndecodedByte(c)) {
    AppendByteValue(ByteOfUndecoded(c), out);
  } else if (c < 0x20 || c == 0x7F) {
    // Tab and line feed are included, so a carriage return comes out as "<0D>".
    AppendByteValue(static_cast<std::uint8_t>(c), out);
  } else {
    AppendUtf8(c, out);
  }
}

}  // namespace

struct TrafficDecoder::State {
  ConsoleEncoding encoding;
  std::variant<Cp932Decoder, Utf8Decoder> decoder;
  std::u32string characters;  // reused from call to call

  static std::variant<Cp932Decoder, Utf8Decoder> For(ConsoleEncoding encoding) {
    if (encoding == ConsoleEncoding::kUtf8) return Utf8Decoder{};
    return Cp932Decoder{};
  }
};

TrafficDecoder::TrafficDecoder(ConsoleEncoding encoding)
    : state_(std::make_unique<State>(State{encoding, State::For(encoding), {}})) {}
TrafficDecoder::~TrafficDecoder() = default;
TrafficDecoder::TrafficDecoder(TrafficDecoder&&) noexcept = default;
TrafficDecoder& TrafficDecoder::operator=(TrafficDecoder&&) noexcept = default;

void TrafficDecoder::Decode(std::span<const std::uint8_t> bytes, std::string& out) {
  std::u32string& characters = state_->characters;
  characters.clear();
  std::visit([&](auto& decoder) { decoder.Decode(bytes, characters); }, state_->decoder);
  // Appends to out; what the caller already had there is kept.
  for (const char32_t c : characters) AppendVisible(c, out);
}

void TrafficDecoder::Reset() {
  state_->decoder = State::For(state_->encoding);
}

}  // namespace trelvani
