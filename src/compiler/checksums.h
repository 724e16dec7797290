// Checksums over a run of bytes: the ones a hex send line can end with
// ("{CRC16/MODBUS}"), also for any other code that frames bytes (XMODEM's
// blocks take Crc16Xmodem). Each CRC follows its catalogue entry, so the CRC
// of the ASCII bytes "123456789" is the entry's check value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace trelvani {

std::uint8_t Sum8(std::span<const std::uint8_t> bytes);  // the sum modulo 256
std::uint8_t Xor8(std::span<const std::uint8_t> bytes);  // the exclusive or
std::uint8_t Crc8Smbus(std::span<const std::uint8_t> bytes);
std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes);
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes);
std::uint16_t Crc16CcittFalse(std::span<const std::uint8_t> bytes);
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);  // as zlib's crc32

// The most bytes a checksum field gives.
inline constexpr std::size_t kMaxChecksumBytes = 4;

// The bytes the checksum field `name` ("CRC16/MODBUS", any letter case)
// gives for `covered`, in the order they are sent: Modbus's CRC and CRC-32
// low byte first, the other CRC-16s high byte first. Writes them to `out`
// (room for kMaxChecksumBytes) and returns their number, or 0 for an unknown
// name.
std::size_t ChecksumFieldBytes(std::string_view name, std::span<const std::uint8_t> covered, std::uint8_t* out);

}  // namespace trelvani
