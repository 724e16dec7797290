/*
 * Keeps received bytes in a circular buffer and compares patterns across its end: with the write
 * position at 10 and `from` at 1020, Available gives 4 + 10 = 14.
 */
#include "engine/receive_ring.h"

namespace trelvani {

void ReceiveRing::Store(std::uint8_t byte) {
  if (writePos_ == kReceiveRingSize) writePos_ = 0;
  buffer_[writePos_++] = byte;
}

std::size_t ReceiveRing::Available(RingPosition from) const {
  if (writePos_ >= from) return writePos_ - from;
  return (kReceiveRingSize - from) + writePos_;
}

bool ReceiveRing::Matches(RingPosition from, const std::uint8_t* pattern, std::size_t count) const {
  std::size_t pos = from;
  for (std::size_t i = 0; i < count; ++i) {
    if (buffer_[pos] != pattern[i]) return false;
    if (++pos == kReceiveRingSize) pos = 0;
  }
  return true;
}

}  // namespace trelvani
