// The CRC the XMODEM family protects its blocks with.
#pragma once

#include <cstdint>
#include <span>

namespace trelvani {

// CRC-16/XMODEM of `bytes`: polynomial 0x1021, initial value 0, no
// reflection, no final XOR ("123456789" gives 0x31C3).
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes);

}  // namespace trelvani
