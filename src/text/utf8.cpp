/*
 * Turns UTF-8 bytes into code points with a small state machine, and code points back into bytes.
 * Start reads a lead byte and sets how many continuation bytes must follow and the range the next
 * one may have; Decode then checks and adds them one by one. When a sequence breaks off or the
 * stream ends, FlushPending gives its bytes out as undecoded and resets the state.
 */
#include "text/utf8.h"

namespace trelvani {

void Utf8Decoder::Decode(std::span<const std::uint8_t> bytes, std::u32string& out) {
  for (const std::uint8_t byte : bytes) {
    if (needed_ == 0) {
      Start(byte, out);
      continue;
    }
    if (byte < lower_ || byte > upper_) {
      // The character ends here unfinished: its bytes are shown as they are,
      // and this byte starts afresh.
      FlushPending(out);
      Start(byte, out);
      continue;
    }
    // Only the second byte can have a narrowed range, so the full one is restored here for the
    // bytes after it.
    lower_ = 0x80;
    upper_ = 0xBF;
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    pending_[static_cast<std::size_t>(pendingCount_++)] = byte;
    if (--needed_ == 0) {
      out.push_back(codePoint_);
      pendingCount_ = 0;
    }
  }
}

void Utf8Decoder::Finish(std::u32string& out) {
  FlushPending(out);
}

// Expects no character in progress and the range at 80 to BF, since it only narrows that range.
void Utf8Decoder::Start(std::uint8_t byte, std::u32string& out) {
  if (byte < 0x80) {
    out.push_back(byte);
    return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1;
    codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2;
    codePoint_ = byte & 0x0F;
    if (byte == 0xE0) lower_ = 0xA0;  // no overlong form
    if (byte == 0xED) upper_ = 0x9F;  // no surrogate
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3;
    codePoint_ = byte & 0x07;
    if (byte == 0xF0) lower_ = 0x90;  // no overlong form
    if (byte == 0xF4) upper_ = 0x8F;  // nothing beyond U+10FFFF
  } else {
    // Lands here for a stray continuation byte, for C0 and C1, which could only start overlong
    // forms, and for F5 and above.
    out.push_back(UndecodedByte(byte));
    return;
  }
  pending_[0] = byte;
  pendingCount_ = 1;
}

void Utf8Decoder::FlushPending(std::u32string& out) {
  for (int i = 0; i < pendingCount_; ++i) out.push_back(UndecodedByte(pending_[static_cast<std::size_t>(i)]));
  pendingCount_ = 0;
  needed_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

void AppendUtf8(char32_t character, std::string& out) {
  const auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  const auto value = static_cast<std::uint32_t>(character);
  if (value < 0x80) {
    put(value);
    return;
  }
  if (value < 0x800) {
    put(0xC0 | (value >> 6));
  } else if (value < 0x10000) {
    put(0xE0 | (value >> 12));
    put(0x80 | ((value >> 6) & 0x3F));
  } else {
    put(0xF0 | (value >> 18));
    put(0x80 | ((value >> 12) & 0x3F));
    put(0x80 | ((value >> 6) & 0x3F));
  }
  // Every longer form ends with the low six bits: U+00E9 gives C3, then A9 here.
  put(0x80 | (value & 0x3F));
}

}  // namespace trelvani
