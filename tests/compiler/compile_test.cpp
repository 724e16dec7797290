// Golden cases: a script, the listing it compiles to and the status texts it
// reports, as `trelvani-cli compile` prints them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "compile_fixture.h"

namespace trelvani {
namespace {

using testing::CompileFixture;
using testing::GoldenCase;
using testing::GoldenTest;
using testing::kLfext;
using Lines = std::vector<std::string>;

// These three texts recur in the cases below, where At puts a line number in front of them; rarer
// messages are written out in the case that expects them.
const std::string kUnknown = "[Parser] 知らない記述に遭遇した";
const std::string kBadExit = "[Parser] EXIT文の終了コードが0から255ではない";
const std::string kBadBreak = "[Parser] BREAK文の長さが1から60000MSではない";

std::string At(int line, const std::string& text) {
  return std::to_string(line) + ": " + text;
}

// A case holds its name, the script, the whole listing and the messages in the order they come.
// Settings are listed up to the LFEXT line and instructions after it, with numbers of their own,
// since a comment, a setting, a NOP or a refused line takes none. WaitDataMerging shows a WAIT
// DATA growing across such lines: /A and /B give one instruction, 41 42, although a comment, a
// setting and a refused LOOP lie between them. The NOP ends the growth, so /C becomes instruction
// 1.
const GoldenCase kGoldenCases[] = {
    {"Example",
     "#f:OMIT :0D\n#WAIT DATA /OK\n/AT\n:0D\n#LOOP\n#WAIT TIME 500 MS\n#END\n",
     {"f: OIMT D", kLfext, "0: WAIT DATA 4F 4B", "1: DATA 41 54", "2: DATA 0D", "3: LOOP EVER", "4: WAIT TIME 500",
      "5: END"},
     {}},
    {"OnlyCommentsAndBlanks", "; comment\n\n   \n\t;x\n", {kLfext}, {}},
    {"EmptyData", "/\n:\n", {kLfext, "0: DATA", "1: DATA"}, {}},
    {"HexWithTrailingBlank", ": \n", {kLfext, "0: DATA"}, {At(0, "[Parser] ヘキサトークン解析でエラー")}},
    {"BadHexKeepsEarlierBytes",
     ":41 42 zz 43\n",
     {kLfext, "0: DATA 41 42"},
     {At(0, "[Parser] ヘキサトークン解析でエラー")}},
    {"TextKeepsBlanksAndSemicolons", "/ A;B \n", {kLfext, "0: DATA 20 41 3B 42 20"}, {}},
    {"Loops",
     "#loop\n#LOOP\n#LOOP 60000\n#LOOP 0\n#LOOP 3 ; three\n#LOOP 60001\n#LOOP 000001\n#LOOP5\n",
     {kLfext, "0: LOOP EVER", "1: LOOP EVER", "2: LOOP 60000", "3: LOOP EVER", "4: LOOP 3"},
     {At(5, "[Parser] LOOP文のカウント値が越えている"), At(6, "[Parser] LOOP文のカウント値が越えている"),
      At(7, kUnknown)}},
    {"WaitTime",
     "#WAIT TIME\n#WAIT TIME MS\n#WAIT TIME 2 M\n#WAIT TIME 1000 M\n#WAIT TIME 60001 MS\n#WAIT TIME 100000 MS\n"
     "#WAIT TIME 5MS\n#wait time 2\n#WAIT TIME5\n#WAIT TIME 999 m\n#WAIT TIME 60000\n#WAIT TIME 60001\n",
     {kLfext, "0: WAIT TIME 1000", "1: WAIT TIME 1", "2: WAIT TIME 120000", "3: WAIT TIME 10000000", "4: WAIT TIME 5",
      "5: WAIT TIME 2000", "6: WAIT TIME 59940000", "7: WAIT TIME 60000000"},
     {At(3, "[Parser] WAIT TIME文のタイマ値が越えている"), At(4, "[Parser] WAIT TIME文のタイマ値が越えている"),
      At(8, kUnknown), At(11, "[Parser] WAIT TIME文のタイマ値が越えている")}},
    {"WaitByte",
     "#WAIT BYTE\n#WAIT BYTE 10\n#WAIT BYTE 60001\n#WAIT BYTE 123456\n",
     {kLfext, "0: WAIT BYTE 0", "1: WAIT BYTE 10"},
     {At(2, "[Parser] WAIT BYTE文のカウント値が越えている"), At(3, "[Parser] WAIT BYTE文のカウント値が越えている")}},
    {"WaitSignals",
     "#WAIT CTSON\n#WAIT ctsoff\n#WAIT EX1ON\n#WAIT EX2OFF\n#WAIT EX3ON\n#WAIT EX4OFF\n#WAIT CTS ON\n#WAIT\n#\n",
     {kLfext, "0: WAIT CTSON", "1: WAIT CTSOFF", "2: WAIT EX1ON", "3: WAIT EX2OFF", "4: WAIT EX3ON", "5: WAIT EX4OFF"},
     {At(6, kUnknown), At(7, kUnknown), At(8, kUnknown)}},
    {"UnknownLines", "f: ENCODE 1\n#JUMP\nhello\n", {kLfext}, {At(0, kUnknown), At(1, kUnknown), At(2, kUnknown)}},
    {"WaitDataForms",
     "#WAIT DATA xyz\n#NOP\n#WAIT DATA/OK\n#WAIT DATA :0D 0A\n#NOP\n#WAIT DATA /\n",
     {kLfext, "0: WAIT DATA 4F 4B 0D 0A", "1: WAIT DATA"},
     {}},
    {"WaitDataMerging",
     "#WAIT DATA /A\n; comment\n#f:ENCODE :1B\n#LOOP 99999\n#WAIT DATA /B\n#NOP\n#WAIT DATA /C\n#LOG x\n"
     "#WAIT DATA /D\n#WAIT DATA /\n",
     {"f: ENCODE 1B", kLfext, "0: WAIT DATA 41 42", "1: WAIT DATA 43", "2: LOG x", "3: WAIT DATA 44"},
     {At(3, "[Parser] LOOP文のカウント値が越えている")}},
    {"Rts", "#RTS\n#RTS ON\n#RTS x\n#rts off\n", {kLfext, "0: RTS ON", "1: RTS ON", "2: RTS ON", "3: RTS OFF"}, {}},
    {"Statements",
     "#PROCESS\n#END\n#FCHANGE\n#NOP\n#LOG @Y/@M/@D\n#LOG\n#LOG   two  blanks  \n",
     {kLfext, "0: PROCESS", "1: END", "2: FCHANGE", "3: LOG @Y/@M/@D", "4: LOG ", "5: LOG two  blanks  "},
     {}},
    {"Exit",
     "#EXIT 0\n#exit 255\n#EXIT 7 ; verdict\n#EXIT 256\n#EXIT\n#EXIT -1\n#EXIT 0012\n#EXIT x\n#EXIT 010\n",
     {kLfext, "0: EXIT 0", "1: EXIT 255", "2: EXIT 7", "3: EXIT 10"},
     {At(3, kBadExit), At(4, kBadExit), At(5, kBadExit), At(6, kBadExit), At(7, kBadExit)}},
    {"LogKeepsScriptBytes", "#LOG \x82\xa0\xe3\x81\x82\n", {kLfext, "0: LOG \x82\xa0\xe3\x81\x82"}, {}},
    {"SilentSettings",
     "#f ENCODE 1\n#f:COLOR 1\n#f:EX1\n#f:EX1 OUT\n#f:STOPBITS 1\n#f:ENCODE\n#f:OMIT\n",
     {kLfext},
     {}},
    {"EncodeForms", "#f:ENCODE 1B\n", {"f: ENCODE 31", kLfext}, {}},
    {"EncodeSlash", "#f:ENCODE /A\n", {"f: ENCODE 41", kLfext}, {}},
    {"EncodeHex", "#f:ENCODE :0d\n", {"f: ENCODE D", kLfext}, {}},
    {"AllSettings",
     "#f:STOPBITS 2\n#f:EX3 IN\n#F:EX1 in\n#f:OMIT :00 FF\n#f:LFEXT txt\n",
     {"f: STOPBITS 2", "f: EX1 IN", "f: EX3 IN", "f: OIMT 0 FF", "f: LFEXT TXT"},
     {}},
    {"OmitLimit",
     "#f:OMIT :0D0A\n#f:OMIT :00 01 02 03 04 05 06 07\n#f:OMIT :FF\n",
     {"f: OIMT D A 0 1 2 3 4 5 6 7", kLfext},
     {At(2, "[Parser] f:OMIT文のデータの数が越えている")}},
    {"LogExtensions",
     "#f:LFEXT TEXT\n#f:LFEXT a.b\n#f:LFEXT log \n#f:LFEXT ~_!\n",
     {"f: LFEXT ~_!"},
     {At(0, "[Parser] 拡張子の文字数が越えている"), At(1, "[Parser] 拡張子に使えない文字が含まれている"),
      At(2, "[Parser] 拡張子の文字数が越えている")}},
    {"EmptyLogExtension", "#f:LFEXT\n", {"f: LFEXT "}, {}},
    {"ErrorsOnSeveralLines", "x\n\ny\n", {kLfext}, {At(0, kUnknown), At(2, kUnknown)}},
    {"Dtr",
     "#DTR\n#DTR ON\n#DTR x\n#dtr off\n#DTR OFF ; low\n",
     {kLfext, "0: DTR ON", "1: DTR ON", "2: DTR ON", "3: DTR OFF", "4: DTR OFF"},
     {}},
    {"Break",
     "#BREAK\n#BREAK ; boot monitor\n#BREAK 1 MS\n#break 60000 ms\n#BREAK 500MS\n#BREAK 0250 MS ; x\n",
     {kLfext, "0: BREAK 250", "1: BREAK 250", "2: BREAK 1", "3: BREAK 60000", "4: BREAK 500", "5: BREAK 250"},
     {}},
    {"BreakLengthErrors",
     "#BREAK 0 MS\n#BREAK 60001 MS\n#BREAK 123456 MS\n#BREAK 250\n#BREAK 2 S\n#BREAK MS\n#BREAK -5 MS\n#BREAK x\n"
     "#BREAK 250 MSX\n",
     {kLfext},
     {At(0, kBadBreak), At(1, kBadBreak), At(2, kBadBreak), At(3, kBadBreak), At(4, kBadBreak), At(5, kBadBreak),
      At(6, kBadBreak), At(7, kBadBreak), At(8, kBadBreak)}},
    {"WaitModemLines",
     "#WAIT DSRON\n#WAIT DSROFF\n#WAIT dcdon\n#WAIT DCDOFF\n#WAIT RION\n#WAIT RIOFF\n#WAIT DSR ON\n#WAIT RI\n"
     "#WAIT DTRON\n",
     {kLfext, "0: WAIT DSRON", "1: WAIT DSROFF", "2: WAIT DCDON", "3: WAIT DCDOFF", "4: WAIT RION", "5: WAIT RIOFF"},
     {At(6, kUnknown), At(7, kUnknown), At(8, kUnknown)}},
};

// The one body for golden cases: expect_test.cpp instantiates GoldenTest with its own table but
// has no TEST_P, so its cases run through here and both files must be linked into the same test
// program.
TEST_P(GoldenTest, ListingAndMessages) {
  const GoldenCase& c = GetParam();
  // The result is 0 for cases with messages as well: a line the parser refuses is reported and
  // left out, and the compilation goes on with the next one.
  EXPECT_EQ(Compile(c.script), 0);
  EXPECT_EQ(listing_, c.listing);
  EXPECT_EQ(status_.texts, c.messages);
}

// GoogleTest takes the printed form of a case as the last part of the test's name, so it must be
// unique within the table and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, GoldenTest, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& param) { return ::testing::PrintToString(param.param); });

// The modem-line statements' instructions as the engine reads them: the opcodes
// after EXIT, the input lines on the mask bits CTS left free, and their level
// in the second byte as CTS has it.
TEST_F(CompileFixture, ModemLineInstructions) {
  // The WAIT SIGNAL operands combine a line's mask bit with a level byte that is 0 for ON and 1
  // for OFF. DCDOFF, for example, is 0x20 for the line plus 0x100 for the level, which gives
  // 0x0120, while DSRON is its mask 0x10 alone.
  Compile("#WAIT DSRON\n#WAIT DCDOFF\n#WAIT RION\n#WAIT CTSOFF\n#DTR ON\n#DTR OFF\n#BREAK 7 MS\n");
  // The last pair is the end marker that follows the seven instructions, so the loop also proves
  // that no statement produced more than one instruction.
  const std::pair<std::int32_t, std::uint32_t> expected[] = {
      {OP_WAIT_SIGNAL, 0x0010},
      {OP_WAIT_SIGNAL, 0x0120},
      {OP_WAIT_SIGNAL, 0x0040},
      {OP_WAIT_SIGNAL, 0x0180},
      {OP_DTR, 1},
      {OP_DTR, 0},
      {OP_BREAK, 7},
      {OP_END_OF_CODE, 0},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(program_.instructions[i].opcode, expected[i].first) << i;
    EXPECT_EQ(program_.instructions[i].operand, expected[i].second) << i;
  }
  // The table above compares by enumerator name and would still pass if the opcodes were
  // renumbered; these two lines pin the values themselves.
  EXPECT_EQ(OP_DTR, 13);
  EXPECT_EQ(OP_BREAK, 14);
}

// A line end closes a line and does not start another, so "a\nb\n" gives two lines, as the listing
// has them, and an empty text gives none. A CR before the line end would stay in the line.
Lines SplitLines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each example beside the listing `trelvani-cli compile` printed for it
// before the modem-line statements existed (and, for the examples that use
// them, the listing they were written to give).
TEST_F(CompileFixture, EveryExampleCompilesToItsSavedListing) {
  // TRELVANI_SOURCE_DIR has to name the root of the source tree, because both the examples and
  // their saved listings are looked up below it.
  const std::filesystem::path source(TRELVANI_SOURCE_DIR);
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(source / "examples")) {
    if (entry.path().extension() != ".scr") continue;
    ++seen;
    // The saved listing has the example's name with another extension: examples/a.scr is compared
    // with tests/compiler/examples/a.cod. A new example therefore needs its .cod file as well.
    std::filesystem::path saved = source / "tests/compiler/examples" / entry.path().filename();
    saved.replace_extension(".cod");
    // An ASSERT, not an EXPECT: a missing listing ends the whole test, and the examples after it
    // are not compiled.
    ASSERT_TRUE(std::filesystem::exists(saved)) << "no saved listing for " << entry.path();
    // All examples share this test's registers_, so a setting made by one script, such as LFEXT,
    // must be cleared before it can show up in the listing of the next.
    ResetScriptSettings(registers_);  // as opening a script does
    CompilePath(entry.path().string());
    EXPECT_EQ(listing_, SplitLines(testing::ReadFile(saved.string()))) << entry.path();
    EXPECT_TRUE(status_.texts.empty()) << entry.path();
  }
  // Guards against a loop that passes because it found nothing to compare; removing examples until
  // fewer than 8 are left fails here.
  EXPECT_GE(seen, 8);
}

std::string Repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// Fills the program to its 512 instructions, then tries what may still follow: lines that need no
// slot, one instruction too many, and a WAIT DATA that grows in the last slot.
TEST_F(CompileFixture, InstructionLimit) {
  EXPECT_EQ(Compile(Repeat("#END\n", 512) + Repeat("#NOP\n", 3)), 0);
  // The LFEXT line and 512 instructions, numbered 0 to 511. The three NOPs after them take no slot
  // and so raise no error.
  EXPECT_EQ(listing_.size(), 513u);
  EXPECT_EQ(listing_.back(), "511: END");
  EXPECT_TRUE(status_.texts.empty());

  // The 513th instruction ends the compilation: the line after it is not read.
  EXPECT_EQ(Compile(Repeat("#END\n", 512) + "#WAIT DATA /A\n#LOOP x y\nbad\n"), 0);
  EXPECT_EQ(listing_.size(), 513u);
  EXPECT_EQ(status_.texts, Lines{At(512, "[Generator] 命令が多すぎる")});

  // Extending a WAIT DATA takes no slot.
  EXPECT_EQ(Compile(Repeat("#END\n", 511) + "#WAIT DATA /A\n#WAIT DATA /B\n"), 0);
  EXPECT_EQ(listing_.back(), "511: WAIT DATA 41 42");
  EXPECT_TRUE(status_.texts.empty());
}

TEST_F(CompileFixture, DataLimit) {
  const std::string sixteen = "/0123456789ABCDEF\n";
  // The slash is not data, so each line adds 16 bytes and 64 lines make 1024, which fills the data
  // area exactly and is still accepted.
  EXPECT_EQ(Compile(Repeat(sixteen, 64)), 0);
  EXPECT_TRUE(status_.texts.empty());

  // 63 lines of 16 bytes and one of 15 make 1023, so a single byte is free. The x (78) of the WAIT
  // DATA takes it and the y is refused.
  EXPECT_EQ(Compile(Repeat(sixteen, 63) + "/0123456789ABCDE\n#WAIT DATA /xy\nbad\n"), 0);
  EXPECT_EQ(status_.texts, Lines{At(64, "[Generator] 総データが多すぎる")});
  // The refused instruction keeps the one byte that fitted, and the end marker follows it.
  EXPECT_EQ(listing_.back(), "64: WAIT DATA 78");
  // The LFEXT line, 64 DATA instructions and the WAIT DATA that was cut short; "bad" was never
  // reached, or it would have added a message.
  EXPECT_EQ(listing_.size(), 66u);
}

TEST_F(CompileFixture, TooLongLineStopsTheCompilation) {
  // 128 characters are one over the limit. Unlike a refused statement this ends the compilation
  // with -3: what came before stays compiled, and /B after it is not read.
  EXPECT_EQ(Compile("/A\n" + std::string(128, 'x') + "\n/B\n"), -3);
  EXPECT_EQ(listing_, (Lines{kLfext, "0: DATA 41"}));
  EXPECT_EQ(status_.texts, Lines{At(1, "[Parser] １行の長さが長すぎる")});
  // The slash and 126 characters make 127, the longest line allowed. The CR LF is not counted.
  EXPECT_EQ(Compile("/" + std::string(126, 'x') + "\r\n"), 0);
  EXPECT_TRUE(status_.texts.empty());
}

// ParseLine on its own, with lines no reader would pass on: each statement
// that copies a part of its line meets a part far longer than its buffers.
TEST_F(CompileFixture, ParseLineRefusesALineOverTheLimitWhateverItHolds) {
  const std::string text(4096, 'A');
  const std::string hex = Repeat(" 41", 1400);
  const std::string lines[] = {
      "/" + text,           ":" + hex,          "#f:ENCODE /" + text, "#f:OMIT /" + text,
      "#f:OMIT :" + hex,    "#LOG " + text,     "#" + text,           "#WAIT DATA /" + text,
      "#WAIT DATA :" + hex, "#f:LFEXT " + text, "#LOOP " + text,      "/" + std::string(127, 'x'),
  };
  // Compiling an empty script leaves no instructions and line number 0, which the messages below
  // carry because ParseLine is called without a reader that would count lines.
  Compile("");
  // The texts are cleared for each line so that exactly one message can be expected from it. The
  // last entry, a slash and 127 characters, is over the limit by only one.
  for (const std::string& line : lines) {
    status_.texts.clear();
    EXPECT_EQ(compiler_.ParseLine(line.c_str()), PARSE_ERR_LINE_TOO_LONG) << line.substr(0, 12);
    EXPECT_EQ(status_.texts, Lines{At(0, "[Parser] １行の長さが長すぎる")}) << line.substr(0, 12);
  }
  // ParseLine fills the program and the registers but not listing_, so the listing has to be built
  // here before it can be compared.
  BuildCodeListing(listing_, false, program_, registers_);
  EXPECT_EQ(listing_, Lines{kLfext});  // nothing compiled in part

  // A line at the limit compiles as it does read from a file.
  status_.texts.clear();
  // "#f:ENCODE /" has 11 characters, and 116 more make 127. Of the 116 data bytes only the first,
  // 42, is kept as the setting.
  const std::string longest = "#f:ENCODE /" + std::string(116, 'B');
  ASSERT_EQ(longest.size(), kMaxLineLength);
  EXPECT_EQ(compiler_.ParseLine(longest.c_str()), PARSE_OK);
  EXPECT_TRUE(status_.texts.empty());
  BuildCodeListing(listing_, false, program_, registers_);
  EXPECT_EQ(listing_, (Lines{"f: ENCODE 42", kLfext}));
}

TEST_F(CompileFixture, FailedOpenKeepsThePreviousProgramAndLineNumber) {
  Compile("/A\n/B\n/C\n");
  // The message carries line number 3, where the first compilation stood after its three lines,
  // because an open that fails does not set the count back to 0.
  EXPECT_EQ(CompilePath(folder_ / "missing.scr"), -1);
  EXPECT_EQ(listing_, (Lines{kLfext, "0: DATA 41", "1: DATA 42", "2: DATA 43"}));
  EXPECT_EQ(status_.texts, Lines{At(3, "[Parser] ファイルオープンでエラー")});
}

TEST_F(CompileFixture, BadFilesNeverCrashOrHang) {
  struct Case {
    const char* name;
    std::string path;
    Lines messages;
    Lines otherwise;  // what a platform may say instead (a folder: Windows cannot open it, POSIX cannot read it)
  };
  std::string binary;
  // 7919 is odd, so each run of 256 bytes holds every byte value once, NUL included. The first
  // line end (10) comes at index 150, beyond the 127 characters a line may have.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  // The script with NUL bytes is given its length, 11, since a string built from the bare literal
  // would end at the first NUL. It must compile without a message.
  const Case cases[] = {
      {"empty", WriteScript("", "empty.scr"), {}, {}},
      {"directory", folder_.Path().string(), {At(0, "[Parser] ファイルオープンでエラー")}, {}},
      {"NUL bytes", WriteScript(std::string("/A\0B\n#END\0\n", 11), "zero-bytes.scr"), {}, {}},
      {"10 MB without a line end",
       WriteScript(std::string(10 << 20, 'x'), "long.scr"),
       {At(0, "[Parser] １行の長さが長すぎる")},
       {}},
  };
  for (const Case& c : cases) {
    CompilePath(c.path);
    const bool platformsOwnAnswer = !c.otherwise.empty() && status_.texts == c.otherwise;
    if (!platformsOwnAnswer) {
      EXPECT_EQ(status_.texts, c.messages) << c.name;
    }
  }
  CompilePath(WriteScript(binary, "binary.scr"));  // any outcome but a crash or a hang
  EXPECT_FALSE(status_.texts.empty());
}

}  // namespace
}  // namespace trelvani
