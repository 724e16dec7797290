// The framing of one block and the names a receiver accepts.
#include <gtest/gtest.h>

#include <string>

#include "compiler/checksums.h"
#include "transfer/file_transfer.h"
#include "transfer/xmodem_block.h"

namespace trelvani {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The second check pins the starting value: with no bytes to work on, the CRC stays at the 0 it
// begins with.
TEST(TransferBlockTest, Crc16XmodemGivesTheCatalogueCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(Crc16Xmodem(Bytes(text.begin(), text.end())), 0x31C3);
  EXPECT_EQ(Crc16Xmodem({}), 0);
}

// Block number 0xFE travels with its complement, 0xFF - 0xFE = 0x01, so the two number bytes
// always add up to 0xFF.
TEST(TransferBlockTest, AShortBlockIsPaddedAndCarriesItsNumberTwice) {
  const Bytes data = {'A', 'B', 'C'};
  const Bytes block = EncodeBlock(0xFE, data, BlockCheck::kChecksum);
  ASSERT_EQ(block.size(), 3 + 128 + 1);
  EXPECT_EQ(block[0], kSoh);
  EXPECT_EQ(block[1], 0xFE);
  EXPECT_EQ(block[2], 0x01);
  EXPECT_EQ(block[3], 'A');
  // The three data bytes take indexes 3 to 5, so padding runs from 6 to 130 and the check byte
  // sits at 131.
  EXPECT_EQ(block[6], kPadding);
  EXPECT_EQ(block[130], kPadding);
  // 'A' + 'B' + 'C' + 125 * 0x1A, modulo 256.
  EXPECT_EQ(block[131], static_cast<std::uint8_t>(0x41 + 0x42 + 0x43 + 125 * 0x1A));
}

// 129 is the smallest length that no longer fits a short block. The last argument replaces the
// usual padding byte with 0, seen right after the last data byte at 3 + 128.
TEST(TransferBlockTest, MoreThan128BytesMakeALongBlock) {
  const Bytes block = EncodeBlock(1, Bytes(129, 0x55), BlockCheck::kCrc16, 0);
  ASSERT_EQ(block.size(), 3 + 1024 + 2);
  EXPECT_EQ(block[0], kStx);
  EXPECT_EQ(block[3 + 128], 0x55);
  EXPECT_EQ(block[3 + 129], 0);
}

TEST(TransferBlockTest, ASoundBodyPassesAndAnyFlippedBitFails) {
  for (const BlockCheck check : {BlockCheck::kChecksum, BlockCheck::kCrc16}) {
    // The body starts after the SOH byte, so index 0 is the number, 1 its complement, 2 the first
    // data byte, and the last index belongs to the check value.
    const Bytes block = EncodeBlock(7, Bytes{1, 2, 3}, check);
    const Bytes body(block.begin() + 1, block.end());
    EXPECT_TRUE(BlockBodyIsSound(body, check));
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{2}, body.size() - 1}) {
      Bytes damaged = body;
      damaged[at] ^= 0x10;
      EXPECT_FALSE(BlockBodyIsSound(damaged, check)) << "byte " << at;
    }
  }
}

TEST(TransferBlockTest, OnlyANameThatStaysInItsFolderIsPlain) {
  for (const char* name : {"firmware.bin", "a b.txt", "..hidden", "name..", "\xE3\x83\x95.bin"}) {
    EXPECT_TRUE(IsPlainFileName(name)) << name;
  }
  // Separators of both kinds and the drive colon are refused whatever the platform, and so is a
  // control character such as the line feed.
  for (const char* name : {"", ".", "..", "../x", "/etc/x", "a/b", "a\\b", "C:x", "line\nfeed"}) {
    EXPECT_FALSE(IsPlainFileName(name)) << name;
  }
}

}  // namespace
}  // namespace trelvani
