// The receive ring: the last 1024 received bytes, kept so that WAIT DATA can
// look for a byte sequence in what arrives after it started.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trelvani {

inline constexpr std::size_t kReceiveRingSize = 1024;

// A position in the ring, 0 to kReceiveRingSize. The end position (1024) is a
// valid resting place: the write position stays there until the next byte.
using RingPosition = std::uint32_t;

// Not thread-safe; the engine guards it with its lock.
class ReceiveRing {
 public:
  // Stores one byte; at the end of the buffer it first wraps to the beginning.
  void Store(std::uint8_t byte) {
    if (writePos_ == kReceiveRingSize) writePos_ = 0;
    buffer_[writePos_++] = byte;
  }

  // Stores `count` bytes in order, as Store does one by one.
  void Store(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
      if (writePos_ == kReceiveRingSize) writePos_ = 0;
      const std::size_t run = std::min(count, kReceiveRingSize - writePos_);
      std::memcpy(buffer_.data() + writePos_, bytes, run);
      writePos_ += static_cast<RingPosition>(run);
      bytes += run;
      count -= run;
    }
  }

  RingPosition WritePosition() const { return writePos_; }

  // Bytes received between `from` and the write position. When both are
  // equal nothing is available, so at most 1023 bytes can be seen ahead.
  std::size_t Available(RingPosition from) const {
    return writePos_ >= from ? writePos_ - from : (kReceiveRingSize - from) + writePos_;
  }

  // The byte stored `back` bytes ago, 1 for the last one; `back` from 1 to
  // kReceiveRingSize, and no more than the bytes stored.
  std::uint8_t Recent(std::size_t back) const {
    return buffer_[(writePos_ + kReceiveRingSize - back) % kReceiveRingSize];
  }

  // True when the `count` bytes from `from` (wrapping at the end) equal
  // `pattern`. `from` must not be the end position.
  bool Matches(RingPosition from, const std::uint8_t* pattern, std::size_t count) const {
    std::size_t pos = from;
    for (std::size_t i = 0; i < count; ++i) {
      if (buffer_[pos] != pattern[i]) return false;
      if (++pos == kReceiveRingSize) pos = 0;
    }
    return true;
  }

 private:
  std::array<std::uint8_t, kReceiveRingSize> buffer_{};
  RingPosition writePos_ = 0;
};

}  // namespace trelvani
