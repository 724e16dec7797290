/*
 * Computes sums, exclusive-ors and CRCs over a run of bytes and turns the one asked for by name
 * into the bytes to send. One bit-by-bit routine, driven by a model of constants, serves the CRC
 * functions, which only pick a model and narrow the result. The lookup by name walks a table that
 * pairs a function with its width and byte order. Nothing is kept between calls, so a run must be
 * passed whole.
 */
#include "compiler/checksums.h"

#include <string>

#include "compiler/tokens.h"

namespace trelvani {
namespace {

// A CRC as its catalogue entry describes it (width up to 32 bits).
struct CrcModel {
  int width;
  std::uint32_t polynomial;
  // Used as it stands even when `reflected` is set; that suits the reflected models here because
  // their starts are all ones, the same read either way.
  std::uint32_t initial;
  bool reflected;  // input and output reflected, as every model here has both or neither
  std::uint32_t finalXor;
};

constexpr CrcModel kCrc8Smbus{8, 0x07, 0x00, false, 0x00};
constexpr CrcModel kCrc16Modbus{16, 0x8005, 0xFFFF, true, 0x0000};
constexpr CrcModel kCrc16Xmodem{16, 0x1021, 0x0000, false, 0x0000};
constexpr CrcModel kCrc16CcittFalse{16, 0x1021, 0xFFFF, false, 0x0000};
constexpr CrcModel kCrc32{32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF};

// Mirrors the low `width` bits, bit 0 trading places with bit width - 1: 0x8005 at width 16
// becomes 0xA001.
std::uint32_t Reflect(std::uint32_t value, int width) {
  std::uint32_t reflected = 0;
  for (int bit = 0; bit < width; ++bit) {
    if ((value >> bit) & 1u) reflected |= 1u << (width - 1 - bit);
  }
  return reflected;
}

// Bit by bit: the lines of a script and the blocks of a transfer are short,
// and one loop serves every model. A reflected model shifts right with the
// reflected polynomial.
std::uint32_t CrcOf(const CrcModel& model, std::span<const std::uint8_t> bytes) {
  // Shifting a 32-bit 1 by 32 is undefined, so the full width has its mask written out.
  const std::uint32_t mask = model.width == 32 ? 0xFFFFFFFFu : (1u << model.width) - 1;
  const std::uint32_t top = 1u << (model.width - 1);
  const std::uint32_t polynomial = model.reflected ? Reflect(model.polynomial, model.width) : model.polynomial;
  std::uint32_t crc = model.initial;
  for (const std::uint8_t byte : bytes) {
    if (model.reflected) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ polynomial : crc >> 1;
    } else {
      // Lines the byte up with the register's top bits: a shift of 8 for width 16, none for width
      // 8. A width below 8 would make the shift negative.
      crc ^= static_cast<std::uint32_t>(byte) << (model.width - 8);
      // The mask drops the bit pushed out above the width, which the 32-bit variable would
      // otherwise keep.
      for (int bit = 0; bit < 8; ++bit) crc = (crc & top) != 0 ? ((crc << 1) ^ polynomial) & mask : (crc << 1) & mask;
    }
  }
  return (crc ^ model.finalXor) & mask;
}

enum class ByteOrder { LowFirst, HighFirst };

struct ChecksumField {
  const char* name;
  std::uint32_t (*compute)(std::span<const std::uint8_t>);
  std::size_t width;  // bytes sent
  ByteOrder order;
};

// The lambdas widen the results to 32 bits so that one function pointer type fits every row. No
// width may exceed kMaxChecksumBytes, the room a caller gives.
constexpr ChecksumField kFields[] = {
    {"SUM8", [](std::span<const std::uint8_t> b) -> std::uint32_t { return Sum8(b); }, 1, ByteOrder::HighFirst},
    {"XOR8", [](std::span<const std::uint8_t> b) -> std::uint32_t { return Xor8(b); }, 1, ByteOrder::HighFirst},
    {"CRC8", [](std::span<const std::uint8_t> b) -> std::uint32_t { return Crc8Smbus(b); }, 1, ByteOrder::HighFirst},
    {"CRC16/MODBUS", [](std::span<const std::uint8_t> b) -> std::uint32_t { return Crc16Modbus(b); }, 2,
     ByteOrder::LowFirst},
    {"CRC16/XMODEM", [](std::span<const std::uint8_t> b) -> std::uint32_t { return Crc16Xmodem(b); }, 2,
     ByteOrder::HighFirst},
    {"CRC16/CCITT-FALSE", [](std::span<const std::uint8_t> b) -> std::uint32_t { return Crc16CcittFalse(b); }, 2,
     ByteOrder::HighFirst},
    {"CRC32", [](std::span<const std::uint8_t> b) -> std::uint32_t { return Crc32(b); }, 4, ByteOrder::LowFirst},
};

}  // namespace

std::uint8_t Sum8(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
  return sum;
}

std::uint8_t Xor8(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) sum ^= byte;
  return sum;
}

std::uint8_t Crc8Smbus(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint8_t>(CrcOf(kCrc8Smbus, bytes));
}

std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint16_t>(CrcOf(kCrc16Modbus, bytes));
}

std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint16_t>(CrcOf(kCrc16Xmodem, bytes));
}

std::uint16_t Crc16CcittFalse(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint16_t>(CrcOf(kCrc16CcittFalse, bytes));
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return CrcOf(kCrc32, bytes);
}

std::size_t ChecksumFieldBytes(std::string_view name, std::span<const std::uint8_t> covered, std::uint8_t* out) {
  const std::string wanted(name);
  for (const ChecksumField& field : kFields) {
    if (!KeywordEquals(wanted.c_str(), field.name)) continue;
    const std::uint32_t value = field.compute(covered);
    for (std::size_t i = 0; i < field.width; ++i) {
      // Picks which byte of the value goes out next: 0x31C3 is sent as 31 C3 high byte first
      // (shifts 1, 0) and as C3 31 low byte first (shifts 0, 1).
      const std::size_t shift = field.order == ByteOrder::LowFirst ? i : field.width - 1 - i;
      out[i] = static_cast<std::uint8_t>(value >> (8 * shift));
    }
    return field.width;
  }
  return 0;
}

}  // namespace trelvani
