/*
 * Builds and checks the bytes of one block. EncodeBlock lays out a whole block including its
 * header byte, while BlockBodyIsSound takes what follows that byte, once BlockDataSize has told
 * from it how much data to expect. Both compute the check over the data and its padding, never
 * over the number.
 */
#include "transfer/xmodem_block.h"

#include <algorithm>
#include <numeric>

#include "compiler/checksums.h"

namespace trelvani {
namespace {

// Summed as unsigned int, then cut to the low eight bits: 128 bytes of 0xFF give 0x7F80, so 0x80.
std::uint8_t Checksum(std::span<const std::uint8_t> data) {
  return static_cast<std::uint8_t>(std::accumulate(data.begin(), data.end(), 0u));
}

}  // namespace

std::vector<std::uint8_t> EncodeBlock(std::uint8_t number, std::span<const std::uint8_t> data, BlockCheck check,
                                      std::uint8_t padding) {
  // 128 bytes still fit a short block and 129 take a long one; empty data gives a short block of
  // padding alone.
  const std::size_t size = data.size() <= kShortBlock ? kShortBlock : kLongBlock;
  std::vector<std::uint8_t> block;
  block.reserve(3 + size + CheckSize(check));
  block.push_back(size == kShortBlock ? kSoh : kStx);
  block.push_back(number);
  block.push_back(static_cast<std::uint8_t>(0xFF - number));
  block.insert(block.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(size, data.size())));
  block.resize(3 + size, padding);
  // The view points into block, so the check is computed before its bytes are appended.
  const std::span<const std::uint8_t> payload(block.data() + 3, size);
  if (check == BlockCheck::kCrc16) {
    const std::uint16_t crc = Crc16Xmodem(payload);
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
    block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  } else {
    block.push_back(Checksum(payload));
  }
  return block;
}

std::optional<std::size_t> BlockDataSize(std::uint8_t header) {
  if (header == kSoh) return kShortBlock;
  if (header == kStx) return kLongBlock;
  return std::nullopt;
}

bool BlockBodyIsSound(std::span<const std::uint8_t> body, BlockCheck check) {
  const std::size_t checkSize = CheckSize(check);
  // Guards the subtraction below, which would wrap around on a shorter body.
  if (body.size() < 2 + checkSize) return false;
  if (static_cast<std::uint8_t>(body[0] + body[1]) != 0xFF) return false;
  const std::span<const std::uint8_t> data = body.subspan(2, body.size() - 2 - checkSize);
  const std::span<const std::uint8_t> sent = body.last(checkSize);
  if (check == BlockCheck::kChecksum) return sent[0] == Checksum(data);
  const std::uint16_t crc = Crc16Xmodem(data);
  return sent[0] == (crc >> 8) && sent[1] == (crc & 0xFF);
}

}  // namespace trelvani
