// The file-transfer statements: the listing each form compiles to, the
// messages of malformed ones (compilation goes on after each), and the name
// and script file the engine finds in the program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "compile_fixture.h"

namespace trelvani {
namespace {

using testing::CompileFixture;
using testing::GoldenCase;
using testing::GoldenTest;
using testing::kLfext;
using testing::ParserAt;

const std::string kNoName = "ファイル名がない";
const std::string kOption = "知らないオプション: ";
const std::string kUnknownStatement = "知らない記述に遭遇した";

const GoldenCase kTransferCases[] = {
    {"EveryForm",
     "#SEND FILE cmds.txt\n#XMODEM SEND fw.bin\n#XMODEM SEND fw.bin 1K\n#YMODEM SEND images/fw.bin\n"
     "#XMODEM RECV dump.bin\n#YMODEM RECV\n#YMODEM RECV incoming\n",
     {kLfext, "0: SEND FILE cmds.txt", "1: XMODEM SEND fw.bin", "2: XMODEM SEND fw.bin 1K",
      "3: YMODEM SEND images/fw.bin", "4: XMODEM RECV dump.bin", "5: YMODEM RECV", "6: YMODEM RECV incoming"},
     {}},
    {"WordsInAnyCaseCommentsAndQuotedNames",
     "#xmodem send \"my fw.bin\" 1k ; the new one\n#Ymodem Recv ; here\n#SEND FILE \"a;b\"\n"
     "#send file C:\\fw\\x.bin\n#SEND FILE /abs/x\n",
     {kLfext, "0: XMODEM SEND \"my fw.bin\" 1K", "1: YMODEM RECV", "2: SEND FILE \"a;b\"", "3: SEND FILE C:\\fw\\x.bin",
      "4: SEND FILE /abs/x"},
     {}},
    // Each malformed line compiles to nothing, and the lines after it compile.
    {"MalformedLinesAreReportedAndSkipped",
     "#SEND FILE\n#XMODEM SEND ; none\n#XMODEM RECV\n#YMODEM SEND \"\"\n#XMODEM SEND a 2K\n#YMODEM SEND a 1K\n"
     "#XMODEM SEND a 1K b\n#YMODEM RECV dir extra\n#XMODEM SEND \"open\n#SEND\n#SEND a\n#XMODEM PUT a\n#YMODEM\n/ok\n",
     {kLfext, "0: DATA 6F 6B"},
     {ParserAt(0, kNoName), ParserAt(1, kNoName), ParserAt(2, kNoName), ParserAt(3, kNoName),
      ParserAt(4, kOption + "2K"), ParserAt(5, kOption + "1K"), ParserAt(6, kOption + "b"),
      ParserAt(7, kOption + "extra"), ParserAt(8, "ファイル名の\"が閉じていない"), ParserAt(9, kUnknownStatement),
      ParserAt(10, kUnknownStatement), ParserAt(11, kUnknownStatement), ParserAt(12, kUnknownStatement)}},
    // Inside an EXPECT block a transfer is one of a case's lines; before the
    // first case it is refused as any other line.
    {"InsideAnExpectBlock",
     "#EXPECT 5\n#YMODEM SEND early.bin\n#CASE /loady\n#YMODEM SEND fw.bin\n#END\n",
     {kLfext, "0: EXPECT 5000", "1: CASE 6C 6F 61 64 79", "2: YMODEM SEND fw.bin", "3: END EXPECT"},
     {ParserAt(1, "EXPECT文の次がCASE文でもTIMEOUT文でもない")}},
};

INSTANTIATE_TEST_SUITE_P(Transfers, GoldenTest, ::testing::ValuesIn(kTransferCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The engine takes the name from the data area as written and resolves it
// against the folder of the script file, which it finds in the program.
TEST_F(CompileFixture, TransferCarriesItsNameAndTheScriptFile) {
  const std::string path = WriteScript("#XMODEM SEND \"sub dir/fw.bin\" 1K\n", "load.scr");
  CompilePath(path);
  const Instruction& send = program_.instructions[0];
  EXPECT_EQ(send.opcode, OP_XMODEM_SEND_1K);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(program_.BytesOf(send)), send.length), "sub dir/fw.bin");
  EXPECT_EQ(program_.scriptPath, path);

  compiler_.CompileScriptText("#YMODEM RECV\n");
  EXPECT_EQ(program_.instructions[0].opcode, OP_YMODEM_RECEIVE);
  EXPECT_EQ(program_.instructions[0].length, 0u);
  EXPECT_EQ(program_.scriptPath, "");  // text from memory: the current folder
}

// Names fill the data area as other bytes do: the one that does not fit ends
// the compilation with the generator's message, and is not compiled in part.
TEST_F(CompileFixture, NamesCountAgainstTheDataArea) {
  const std::string name(100, 'n');
  std::string script;
  for (int i = 0; i < 11; ++i) script += "#SEND FILE " + name + "\n";
  Compile(script);
  EXPECT_EQ(listing_.size(), 11u);  // the extension line and ten transfers
  EXPECT_EQ(listing_.back(), "9: SEND FILE " + name);
  EXPECT_EQ(status_.texts, std::vector<std::string>{"10: [Generator] 総データが多すぎる"});
}

}  // namespace
}  // namespace trelvani
