// The bytes of the XMODEM family: the control characters and the framing of
// one block (header, number, its complement, data, CRC-16 or checksum).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trelvani {

inline constexpr std::uint8_t kSoh = 0x01;  // starts a block of 128 bytes
inline constexpr std::uint8_t kStx = 0x02;  // starts a block of 1024 bytes
inline constexpr std::uint8_t kEot = 0x04;  // the sender has no more data for this file
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;      // resend; as a receiver's start: use the checksum
inline constexpr std::uint8_t kCan = 0x18;      // two in a row end the transfer
inline constexpr std::uint8_t kCrcStart = 'C';  // a receiver's start that asks for CRC-16
inline constexpr std::uint8_t kPadding = 0x1A;  // fills the last block of a file

inline constexpr std::size_t kShortBlock = 128;
inline constexpr std::size_t kLongBlock = 1024;

// How a block's data is checked: the 8-bit sum of the original XMODEM, or
// CRC-16 (two bytes, high first).
enum class BlockCheck { kChecksum, kCrc16 };

constexpr std::size_t CheckSize(BlockCheck check) {
  return check == BlockCheck::kCrc16 ? 2 : 1;
}

// The whole block numbered `number` (mod 256) holding `data`, padded with
// `padding` to 128 bytes when it has at most 128, else to 1024 (at most 1024).
std::vector<std::uint8_t> EncodeBlock(std::uint8_t number, std::span<const std::uint8_t> data, BlockCheck check,
                                      std::uint8_t padding = kPadding);

// The data size a block header byte announces, or none for another byte.
std::optional<std::size_t> BlockDataSize(std::uint8_t header);

// The block after its header byte: number, complement, data, check. True
// when the number matches its complement and the check matches the data.
bool BlockBodyIsSound(std::span<const std::uint8_t> body, BlockCheck check);

}  // namespace trelvani
