/*
 * Checks the store for script settings, where words, texts and byte areas are written and read
 * back by register id. A new store reads as the defaults, and each test starts from one. A call
 * can return false after it has written part of its data, so several tests look at the contents as
 * well as the result. The omitted bytes depend on two registers together, the data area and the
 * count that says how much of it is valid.
 */
#include "compiler/option_registers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace trelvani {
namespace {

TEST(OptionRegisters, ZeroedStoreReadsTheDefaults) {
  OptionRegisters registers;
  char text[4];
  ASSERT_TRUE(registers.GetRegisterText(REG_LFEXT, text, 4));
  EXPECT_EQ(std::memcmp(text, "LOG", 4), 0);
  EXPECT_EQ(registers.Word(0), 18u);
  char defaultText[31];
  ASSERT_TRUE(registers.GetRegisterText(1, defaultText, sizeof defaultText));
  EXPECT_STREQ(defaultText, "@Y/@M/@D @h:@m:@s @TdC");
}

TEST(OptionRegisters, WordsRoundTripThroughTheBias) {
  OptionRegisters registers;
  ASSERT_TRUE(registers.SetRegisterWord(REG_ENCODE, 0x8000 | 0x1B));
  EXPECT_EQ(registers.Word(REG_ENCODE), 0x801Bu);
  ASSERT_TRUE(registers.SetRegisterWord(0, 20));
  EXPECT_EQ(registers.Word(0), 20u);
  // Bits above the low 16 are dropped without a failure: the call returns true and 0x12345 reads
  // back as 0x2345.
  ASSERT_TRUE(registers.SetRegisterWord(REG_STOPBITS, 0x12345));
  EXPECT_EQ(registers.Word(REG_STOPBITS), 0x2345u);  // kept to 16 bits
}

TEST(OptionRegisters, TextIsStoredAsDifferenceFromTheDefault) {
  OptionRegisters registers;
  ASSERT_TRUE(registers.SetRegisterText(REG_LFEXT, "TXT", 4));
  char text[8];
  ASSERT_TRUE(registers.GetRegisterText(REG_LFEXT, text, 8));
  EXPECT_STREQ(text, "TXT");
  EXPECT_TRUE(registers.SetRegisterText(REG_LFEXT, "LOG", 4));
  // Four characters fit, so the call fails but has already stored "ABCD", as the last check shows.
  EXPECT_FALSE(registers.SetRegisterText(REG_LFEXT, "ABCDE", 5));
  // Three characters fill the buffer: the call returns false and leaves the text without a NUL.
  ASSERT_FALSE(registers.GetRegisterText(REG_LFEXT, text, 3));
  EXPECT_EQ(std::memcmp(text, "ABC", 3), 0);
  ASSERT_TRUE(registers.GetRegisterText(REG_LFEXT, text, 8));
  EXPECT_EQ(std::memcmp(text, "ABCD\0", 5), 0);  // NUL after the 4 characters when room is left
}

TEST(OptionRegisters, ExInputsShareARegisterByNibble) {
  OptionRegisters registers;
  registers.SetExInput(1, 1);
  registers.SetExInput(2, 1);
  // Input 1 has the low nibble and input 2 the high one, so both set give 0x11; input 4 alone
  // gives 0x10 in the register for 3 and 4.
  EXPECT_EQ(registers.Word(REG_EX_IN_12), 0x11u);
  EXPECT_TRUE(registers.TestExInput(1, 1));
  EXPECT_TRUE(registers.TestExInput(2, 1));
  EXPECT_FALSE(registers.TestExInput(3, 1));
  registers.SetExInput(4, 1);
  EXPECT_EQ(registers.Word(REG_EX_IN_34), 0x10u);
}

TEST(OptionRegisters, OmittedBytes) {
  OptionRegisters registers;
  const std::uint8_t four[] = {1, 2, 3, 4};
  EXPECT_FALSE(registers.CopyRegisterBytes(REG_OMIT_DATA, four, 8, 4));  // writes 2, then the area ends
  std::uint8_t area[10];
  registers.GetRegisterBytes(REG_OMIT_DATA, area);
  EXPECT_EQ(area[8], 1);
  EXPECT_EQ(area[9], 2);
  // The area holds values by now, but the count is still 0, so no byte is omitted, not even 0.
  for (int b = 0; b < 256; ++b) EXPECT_FALSE(registers.IsOmittedByte(static_cast<std::uint8_t>(b)));
  // A count of 9 makes indexes 0 to 8 valid: the 1 at index 8 counts, the 2 at index 9 does not.
  registers.SetRegisterWord(REG_OMIT_COUNT, 9);
  EXPECT_TRUE(registers.IsOmittedByte(1));
  EXPECT_FALSE(registers.IsOmittedByte(2));  // the tenth value is not valid yet
}

TEST(OptionRegisters, UnknownIdsChangeNothing) {
  OptionRegisters registers;
  // Starts at 7 so that a failed read which wrote to it would show.
  std::uint32_t value = 7;
  char text[8];
  std::uint8_t bytes[1] = {1};
  for (int id : {-1, 11, 100}) {
    EXPECT_FALSE(registers.SetRegisterWord(id, 1));
    EXPECT_FALSE(registers.GetRegisterWord(id, value));
    EXPECT_FALSE(registers.SetRegisterText(id, "A", 1));
    EXPECT_FALSE(registers.GetRegisterText(id, text, 8));
    EXPECT_FALSE(registers.CopyRegisterBytes(id, bytes, 0, 1));
    EXPECT_FALSE(registers.GetRegisterBytes(id, bytes));
  }
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(registers.SetExInput(5, 1));
  EXPECT_FALSE(registers.TestExInput(0, 0));
}

TEST(OptionRegisters, ScriptSettingsResetKeepsOmitData) {
  OptionRegisters registers;
  const std::uint8_t cr[] = {0x0D};
  // The reset sets the count to 0 and leaves this byte in the area, where it has no effect until
  // the count is raised again.
  registers.CopyRegisterBytes(REG_OMIT_DATA, cr, 0, 1);
  registers.SetRegisterWord(REG_OMIT_COUNT, 1);
  registers.SetRegisterWord(REG_ENCODE, 0x801B);
  registers.SetRegisterText(REG_LFEXT, "TXT", 4);
  ResetScriptSettings(registers);
  EXPECT_EQ(registers.Word(REG_ENCODE), 0u);
  EXPECT_EQ(registers.Word(REG_STOPBITS), 1u);
  EXPECT_EQ(registers.Word(REG_OMIT_COUNT), 0u);
  std::uint8_t area[10];
  registers.GetRegisterBytes(REG_OMIT_DATA, area);
  EXPECT_EQ(area[0], 0x0D);
  char text[4];
  registers.GetRegisterText(REG_LFEXT, text, 4);
  EXPECT_STREQ(text, "LOG");
}

}  // namespace
}  // namespace trelvani
