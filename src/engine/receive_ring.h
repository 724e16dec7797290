// The receive ring: the last 1024 received bytes, kept so that WAIT DATA can
// look for a byte sequence in what arrives after it started.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace trelvani {

inline constexpr std::size_t kReceiveRingSize = 1024;

// A position in the ring, 0 to kReceiveRingSize. The end position (1024) is a
// valid resting place: the write position stays there until the next byte.
using RingPosition = std::uint32_t;

// Not thread-safe; the engine guards it with its lock.
class ReceiveRing {
 public:
  // Stores one byte; at the end of the buffer it first wraps to the beginning.
  void Store(std::uint8_t byte);

  RingPosition WritePosition() const { return writePos_; }

  // Bytes received between `from` and the write position. When both are
  // equal nothing is available, so at most 1023 bytes can be seen ahead.
  std::size_t Available(RingPosition from) const;

  // True when the `count` bytes from `from` (wrapping at the end) equal
  // `pattern`. `from` must not be the end position.
  bool Matches(RingPosition from, const std::uint8_t* pattern, std::size_t count) const;

 private:
  std::array<std::uint8_t, kReceiveRingSize> buffer_{};
  RingPosition writePos_ = 0;
};

}  // namespace trelvani
