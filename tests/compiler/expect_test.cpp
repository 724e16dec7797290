// EXPECT blocks and checksum fields: the listing each script compiles to and
// the messages it reports, then the links that tie a block's instructions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_fixture.h"

namespace trelvani {
namespace {

using testing::CompileFixture;
using testing::GoldenCase;
using testing::GoldenTest;
using testing::kLfext;
using testing::ParserAt;
using Lines = std::vector<std::string>;

// The patterns are the decimal numbers from 0, so Cases(17) ends with "#CASE /16", one CASE more
// than a block may hold.
std::string Cases(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "#CASE /" + std::to_string(i) + "\n";
  return text;
}

// "first" is the instruction number of the first CASE, 1 when the EXPECT is instruction 0. The
// digits are right for a count of up to 20 only: pattern 12 gives "31 32", but 20 would need 32 as
// its first byte.
Lines CaseLines(int first, int count) {
  Lines lines;
  for (int i = 0; i < count; ++i) {
    // The patterns "0" to "9", then "10" on: 30 to 39, then 31 30 on.
    const std::string digits = i < 10 ? "3" + std::to_string(i) : "31 3" + std::to_string(i - 10);
    lines.push_back(std::to_string(first + i) + ": CASE " + digits);
  }
  return lines;
}

// Takes head by value and appends to that copy, so a case in the table can put computed CASE lines
// between written ones.
Lines Joined(Lines head, const Lines& middle, const Lines& tail) {
  head.insert(head.end(), middle.begin(), middle.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Unlike kUnknown in compile_test.cpp these texts carry no "[Parser]" tag; the cases pass them to
// ParserAt together with the line.
const std::string kNotClosed = "EXPECTブロックがENDで閉じられていない";
const std::string kCaseOutside = "CASE文がEXPECTブロックの外にある";

const GoldenCase kBlockCases[] = {
    {"TheIssuesExample",
     "/AT+CSQ\n:0D\n#EXPECT 2\n#CASE /OK\n#LOG signal read@r@n\n#CASE /ERROR\n#EXIT 2\n#TIMEOUT\n#EXIT 3\n#END\n",
     {kLfext, "0: DATA 41 54 2B 43 53 51", "1: DATA 0D", "2: EXPECT 2000", "3: CASE 4F 4B", "4: LOG signal read@r@n",
      "5: CASE 45 52 52 4F 52", "6: EXIT 2", "7: TIMEOUT", "8: EXIT 3", "9: END EXPECT"},
     {}},
    {"LimitsInTheUnitsOfWaitTime",
     "#EXPECT 500 MS\n#END\n#expect 2 m\n#END\n#EXPECT\n#END\n#EXPECT 0\n#END\n#EXPECT 999 M\n#END\n",
     {kLfext, "0: EXPECT 500", "1: END EXPECT", "2: EXPECT 120000", "3: END EXPECT", "4: EXPECT 1000", "5: END EXPECT",
      "6: EXPECT 0", "7: END EXPECT", "8: EXPECT 59940000", "9: END EXPECT"},
     {}},
    {"PatternForms",
     "#EXPECT 1\n#CASE :06 ?? 0D\n#CASE :06??0d\n#case :??\n#CASE / A;B \n#CASE :41 ; comment\n#END\n",
     {kLfext, "0: EXPECT 1000", "1: CASE 06 ?? 0D", "2: CASE 06 ?? 0D", "3: CASE ??", "4: CASE 20 41 3B 42 20",
      "5: CASE 41", "6: END EXPECT"},
     {}},
    {"NestingInLoopsAndCases",
     "#LOOP 3\n#EXPECT 1\n#CASE /A\n#LOOP 2\n/x\n#END\n#EXPECT 500 MS\n#CASE /B\n#END\n#TIMEOUT\n#EXIT 1\n#END\n#END\n",
     {kLfext, "0: LOOP 3", "1: EXPECT 1000", "2: CASE 41", "3: LOOP 2", "4: DATA 78", "5: END", "6: EXPECT 500",
      "7: CASE 42", "8: END EXPECT", "9: TIMEOUT", "10: EXIT 1", "11: END EXPECT", "12: END"},
     {}},
    {"SixteenCasesAndOneTooMany",
     "#EXPECT 1\n" + Cases(17) + "#END\n",
     Joined({kLfext, "0: EXPECT 1000"}, CaseLines(1, 16), {"17: END EXPECT"}),
     {ParserAt(17, "CASE文の数が越えている")}},
    {"CaseOrTimeoutOutsideABlock",
     "#CASE /A\n#TIMEOUT\n#LOOP\n#EXPECT 1\n#CASE /A\n#LOOP 2\n#CASE /B\n#TIMEOUT\n#END\n#END\n#END\n",
     {kLfext, "0: LOOP EVER", "1: EXPECT 1000", "2: CASE 41", "3: LOOP 2", "4: END", "5: END EXPECT", "6: END"},
     {ParserAt(0, kCaseOutside), ParserAt(1, "TIMEOUT文がEXPECTブロックの外にある"), ParserAt(6, kCaseOutside),
      ParserAt(7, "TIMEOUT文がEXPECTブロックの外にある")}},
    {"TimeoutTwiceAndCaseAfterIt",
     "#EXPECT 1\n#TIMEOUT\n#TIMEOUT\n#CASE /A\n#END\n",
     {kLfext, "0: EXPECT 1000", "1: TIMEOUT", "2: END EXPECT"},
     {ParserAt(2, "EXPECTブロックにTIMEOUT文が２つある"), ParserAt(3, "TIMEOUT文の後にCASE文がある")}},
    {"EmptyPatterns",
     "#EXPECT 1\n#CASE\n#CASE /\n#CASE :\n#CASE ; none\n#CASE : ; none\n#CASE x\n#END\n",
     {kLfext, "0: EXPECT 1000", "1: END EXPECT"},
     {ParserAt(1, "CASE文のパターンが空"), ParserAt(2, "CASE文のパターンが空"), ParserAt(3, "CASE文のパターンが空"),
      ParserAt(4, "CASE文のパターンが空"), ParserAt(5, "CASE文のパターンが空"), ParserAt(6, "知らない記述に遭遇した")}},
    {"BadWildcardsAndHex",
     "#EXPECT 1\n#CASE :?\n#CASE :???\n#CASE :?0\n#CASE :41 ? 42\n#CASE :41 zz\n#END\n",
     {kLfext, "0: EXPECT 1000", "1: END EXPECT"},
     {ParserAt(1, "CASE文のワイルドカードは??だけ"), ParserAt(2, "CASE文のワイルドカードは??だけ"),
      ParserAt(3, "CASE文のワイルドカードは??だけ"), ParserAt(4, "CASE文のワイルドカードは??だけ"),
      ParserAt(5, "ヘキサトークン解析でエラー")}},
    {"BlocksNotClosedAreClosedWhereFound",
     "#EXPECT 1\n#CASE /A\n#PROCESS\n#LOOP\n#EXPECT 2\n#CASE /B\n#EXPECT 3\n#TIMEOUT\n",
     {kLfext, "0: EXPECT 1000", "1: CASE 41", "2: END EXPECT", "3: PROCESS", "4: LOOP EVER", "5: EXPECT 2000",
      "6: CASE 42", "7: EXPECT 3000", "8: TIMEOUT", "9: END EXPECT", "10: END EXPECT"},
     {ParserAt(0, kNotClosed), ParserAt(6, kNotClosed), ParserAt(4, kNotClosed)}},
    {"LinesBeforeTheFirstCase",
     "#EXPECT 1\n/AT\n:0D\n#LOG x\n#EXPECT 2\n#NOP\n; comment\n#f:LFEXT TXT\n#CASE /A\n/B\n#END\n",
     {"f: LFEXT TXT", "0: EXPECT 1000", "1: CASE 41", "2: DATA 42", "3: END EXPECT"},
     {ParserAt(1, "EXPECT文の次がCASE文でもTIMEOUT文でもない"),
      ParserAt(2, "EXPECT文の次がCASE文でもTIMEOUT文でもない"),
      ParserAt(3, "EXPECT文の次がCASE文でもTIMEOUT文でもない"),
      ParserAt(4, "EXPECT文の次がCASE文でもTIMEOUT文でもない")}},
    {"RefusedLimitKeepsTheBlocksShape",
     "#LOOP 2\n#EXPECT 60001\n#CASE /A\n/x\n#TIMEOUT\n#END\n#END\n#EXPECT 1000 M\n#END\n",
     {kLfext, "0: LOOP 2", "1: DATA 78", "2: END"},
     {ParserAt(1, "EXPECT文のタイマ値が越えている"), ParserAt(7, "EXPECT文のタイマ値が越えている")}},
    {"ChecksumFields",
     ":01 03 00 00 00 0A {CRC16/MODBUS}\n:31 32 33 34 35 36 37 38 39 {CRC32}\n:313233343536373839{crc16/xmodem}\n"
     ":01 {SUM8} {SUM8} 02\n:{XOR8}\n:31 32 33 34 35 36 37 38 39 {CRC16/CCITT-FALSE} {CRC8}\n",
     {kLfext, "0: DATA 01 03 00 00 00 0A C5 CD", "1: DATA 31 32 33 34 35 36 37 38 39 26 39 F4 CB",
      "2: DATA 31 32 33 34 35 36 37 38 39 31 C3", "3: DATA 01 01 02 02", "4: DATA 00",
      "5: DATA 31 32 33 34 35 36 37 38 39 29 B1 4D"},
     {}},
    {"UnknownChecksumsAreNamed",
     ":01 02 {CRC99} 03\n:01 {CRC32\n:01 {} 02\n",
     {kLfext, "0: DATA 01 02", "1: DATA 01", "2: DATA 01"},
     {ParserAt(0, "知らないチェックサム: {CRC99}"), ParserAt(1, "知らないチェックサム: {CRC32"),
      ParserAt(2, "知らないチェックサム: {}")}},
};

// Runs the cases through the TEST_P body in compile_test.cpp. The prefix Blocks keeps their names
// apart from the Scripts instantiation there.
INSTANTIATE_TEST_SUITE_P(Blocks, GoldenTest, ::testing::ValuesIn(kBlockCases),
                         [](const auto& param) { return std::string(param.param.name); });

// What the engine follows: EXPECT links to its first entry, each entry to
// the next, END EXPECT back to its EXPECT and holds the EXPECT's line; a
// CASE's pattern lies in the data area with its wildcard bits after it.
TEST_F(CompileFixture, BlockInstructionsLinkInScriptOrder) {
  // The script gives instructions 0 to 7, and the links lead from the EXPECT at 1 to the CASE at
  // 2, the CASE at 4, the TIMEOUT at 5 and the END EXPECT at 7, which points back to 1. LOG and
  // EXIT belong to an entry's body and are passed over.
  Compile("/AT\n#EXPECT 2\n#CASE :4F ?? 4B\n#LOG x\n#CASE /E\n#TIMEOUT\n#EXIT 3\n#END\n");
  const Instruction* list = program_.GetInstructionList();
  const std::tuple<std::int32_t, std::uint32_t> expected[] = {
      {OP_DATA, 0}, {OP_EXPECT, 2},  {OP_CASE, 4}, {OP_LOG, 0},
      {OP_CASE, 5}, {OP_TIMEOUT, 7}, {OP_EXIT, 0}, {OP_END_EXPECT, 1},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(list[i].opcode, std::get<0>(expected[i])) << i;
    // Links are kept in the length field. For DATA, LOG and EXIT that field is no link, so the 0
    // beside them in the table is only a filler and is not compared.
    if (list[i].opcode != OP_DATA && list[i].opcode != OP_LOG && list[i].opcode != OP_EXIT) {
      EXPECT_EQ(list[i].length, std::get<1>(expected[i])) << i;
    }
  }
  EXPECT_EQ(list[1].operand, 2000u);
  EXPECT_EQ(list[7].operand, 1u);  // the EXPECT's script line
  // A CASE's operand holds both the place and the length of its pattern, and CaseDataOf and
  // CasePatternLengthOf take it apart. The length counts the wildcard as a byte but leaves out the
  // wildcard bits.
  EXPECT_EQ(CasePatternLengthOf(list[2].operand), 3u);
  const std::uint8_t* bytes = program_.data.data() + CaseDataOf(list[2].operand);
  EXPECT_EQ(bytes[0], 0x4F);
  EXPECT_EQ(bytes[2], 0x4B);
  EXPECT_EQ(bytes[3], 0x02);  // the wildcard bit of the second byte
  EXPECT_EQ(CasePatternLengthOf(list[4].operand), 1u);
}

TEST_F(CompileFixture, ACaseThatDoesNotFitTheDataAreaEndsTheCompilation) {
  // 100 bytes of data and a pattern of 115 stay well below the 1024 bytes of the data area, so a
  // long pattern alone is no error.
  EXPECT_EQ(Compile(std::string("/") + std::string(100, 'x') + "\n" + "#EXPECT 1\n#CASE /" + std::string(115, 'y') +
                    "\n#END\n"),
            0);
  EXPECT_TRUE(status_.texts.empty());
  std::string full;
  for (int i = 0; i < 8; ++i) full += "/" + std::string(120, 'x') + "\n";  // 960 bytes
  // 960 bytes leave 64 free. The 60 pattern bytes alone would fit, but their 60 wildcard bits need
  // 8 bytes more, and 68 is too many.
  EXPECT_EQ(Compile(full + "#EXPECT 1\n#CASE /" + std::string(60, 'y') + "\n#END\n"), 0);
  EXPECT_EQ(status_.texts, Lines{"9: [Generator] 総データが多すぎる"});
  // A CASE that does not fit leaves no instruction, whereas a WAIT DATA keeps the bytes that
  // fitted. The EXPECT stays last, without an END EXPECT or a message about an unclosed block,
  // because the compilation stopped there.
  EXPECT_EQ(listing_.back(), "8: EXPECT 1000");
}

}  // namespace
}  // namespace trelvani
