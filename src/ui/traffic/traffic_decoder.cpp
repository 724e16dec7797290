/*
 * Turns received bytes into UTF-8 text in which control characters and undecodable bytes show as
 * their value in angle brackets. Decode passes the bytes through the decoder for the chosen
 * encoding into a reused buffer of code points, then PutVisible writes each one's form at the end
 * of the caller's string. The decoder object lives on between calls until Reset replaces it.
 */
#include "ui/traffic/traffic_decoder.h"

#include <variant>

#include "text/cp932.h"
#include "text/utf8.h"

namespace trelvani {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the UTF-8 form of `c` at `at`; returns where it ends.
char* PutUtf8(char32_t c, char* at) {
  // U+3042, for example, takes the three-byte branch and becomes E3 81 82.
  if (c < 0x80) {
    *at++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *at++ = static_cast<char>(0xC0 | (c >> 6));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *at++ = static_cast<char>(0xE0 | (c >> 12));
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *at++ = static_cast<char>(0xF0 | (c >> 18));
    *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return at;
}

char* PutByteValue(std::uint8_t byte, char* at) {
  *at++ = '<';
  *at++ = kHexDigits[byte >> 4];
  *at++ = kHexDigits[byte & 0x0F];
  *at++ = '>';
  return at;
}

// Every form written takes at most four bytes: "<XX>", or a character's UTF-8.
constexpr std::size_t kMaxFormBytes = 4;

char* PutVisible(char32_t c, char* at) {
  if (c >= 0x20 && c < 0x7F) {
    *at = static_cast<char>(c);
    return at + 1;
  }
  // Tested before the general case, which would write the decoder's marker as a character instead
  // of the byte it stands for.
  if (IsUndecodedByte(c)) return PutByteValue(ByteOfUndecoded(c), at);
  // A carriage return comes out as "<0D>", and so does not break the line.
  if (c < 0x20 || c == 0x7F) return PutByteValue(static_cast<std::uint8_t>(c), at);
  return PutUtf8(c, at);
}

}  // namespace

struct TrafficDecoder::State {
  ConsoleEncoding encoding;
  std::variant<Cp932Decoder, Utf8Decoder> decoder;
  std::u32string characters;  // reused from call to call

  // Every encoding other than kUtf8 gets the CP932 decoder.
  static std::variant<Cp932Decoder, Utf8Decoder> For(ConsoleEncoding encoding) {
    if (encoding == ConsoleEncoding::kUtf8) return Utf8Decoder{};
    return Cp932Decoder{};
  }
};

TrafficDecoder::TrafficDecoder(ConsoleEncoding encoding)
    : state_(std::make_unique<State>(State{encoding, State::For(encoding), {}})) {}
TrafficDecoder::~TrafficDecoder() = default;
// The source is left without a State, so it must be assigned to before Decode or Reset is called
// on it again.
TrafficDecoder::TrafficDecoder(TrafficDecoder&&) noexcept = default;
TrafficDecoder& TrafficDecoder::operator=(TrafficDecoder&&) noexcept = default;

void TrafficDecoder::Decode(std::span<const std::uint8_t> bytes, std::string& out) {
  std::u32string& characters = state_->characters;
  characters.clear();
  std::visit([&](auto& decoder) { decoder.Decode(bytes, characters); }, state_->decoder);
  // Written in place into room made once: no capacity check per byte.
  const std::size_t before = out.size();
  out.resize(before + characters.size() * kMaxFormBytes);
  // Taken after the resize, which may move the string's storage.
  char* at = out.data() + before;
  for (const char32_t c : characters) at = PutVisible(c, at);
  // Cuts off the unused room: three ASCII letters reserve 12 bytes and keep 3. What `out` held
  // before the call stays in front.
  out.resize(static_cast<std::size_t>(at - out.data()));
}

void TrafficDecoder::Reset() {
  state_->decoder = State::For(state_->encoding);
}

}  // namespace trelvani
