// The checksums against their catalogue entries' check values (the checksum
// of the ASCII bytes "123456789"), and as fields of hex send lines.
#include "compiler/checksums.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace trelvani {
namespace {

// The span points into the text without copying it, so the text must outlive it; the string
// literals passed here do.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Checksums, CheckValuesOfTheCatalogue) {
  const auto check = Bytes("123456789");
  // The digits add up to 9 * 0x30 + 45 = 477 = 0x1DD, and only the low byte stays.
  EXPECT_EQ(Sum8(check), 0xDD);
  EXPECT_EQ(Xor8(check), 0x31);
  EXPECT_EQ(Crc8Smbus(check), 0xF4);
  EXPECT_EQ(Crc16Modbus(check), 0x4B37);
  EXPECT_EQ(Crc16Xmodem(check), 0x31C3);
  EXPECT_EQ(Crc16CcittFalse(check), 0x29B1);
  EXPECT_EQ(Crc32(check), 0xCBF43926u);
}

TEST(Checksums, NothingToCover) {
  EXPECT_EQ(Sum8({}), 0);
  // With no bytes the start value comes straight out; CRC-32 also starts at all ones, but its
  // final inversion turns that into 0.
  EXPECT_EQ(Crc16Modbus({}), 0xFFFF);
  EXPECT_EQ(Crc16Xmodem({}), 0);
  EXPECT_EQ(Crc32({}), 0u);
}

struct FieldCase {
  const char* name;
  std::vector<std::uint8_t> bytes;  // as sent
};

// Byte order belongs to the name: MODBUS's 0x4B37 goes low byte first as 37 4B, XMODEM's 0x31C3
// high byte first. Lower case names match too.
TEST(Checksums, FieldBytesInTheOrderTheyAreSent) {
  const FieldCase cases[] = {
      {"SUM8", {0xDD}},
      {"XOR8", {0x31}},
      {"CRC8", {0xF4}},
      {"CRC16/MODBUS", {0x37, 0x4B}},
      {"crc16/modbus", {0x37, 0x4B}},
      {"CRC16/XMODEM", {0x31, 0xC3}},
      {"CRC16/CCITT-FALSE", {0x29, 0xB1}},
      {"CRC32", {0x26, 0x39, 0xF4, 0xCB}},
  };
  for (const FieldCase& c : cases) {
    std::uint8_t out[kMaxChecksumBytes] = {};
    const std::size_t count = ChecksumFieldBytes(c.name, Bytes("123456789"), out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + count), c.bytes) << c.name;
  }
  // A name must match whole: a shortened, lengthened or differently punctuated one gives a count
  // of 0.
  for (const char* unknown : {"", "CRC16", "CRC16/MODBUSX", "SUM", "CRC-32"}) {
    std::uint8_t out[kMaxChecksumBytes] = {};
    EXPECT_EQ(ChecksumFieldBytes(unknown, Bytes("1"), out), 0u) << unknown;
  }
}

}  // namespace
}  // namespace trelvani
