#include "compiler/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_fixture.h"

namespace trelvani {
namespace {

using testing::CompileFixture;

// What the reader gives for a script: each line, or "<too long>". The same
// bytes read from a file and from memory must give the same lines.
class LineReaderTest : public CompileFixture {
 protected:
  std::vector<std::string> ReadAll(const std::string& bytes) {
    ScriptLineReader fromFile;
    EXPECT_TRUE(fromFile.OpenScript(WriteScript(bytes).c_str()));
    ScriptLineReader fromMemory;
    fromMemory.OpenText(bytes);
    const std::vector<std::string> lines = ReadAll(fromFile);
    EXPECT_EQ(ReadAll(fromMemory), lines) << bytes.size() << " bytes from memory";
    return lines;
  }
  static std::vector<std::string> ReadAll(ScriptLineReader& reader) {
    std::vector<std::string> lines;
    char line[kLineBufferSize];
    for (;;) {
      const LineResult result = reader.ReadScriptLine(line);
      if (result == LineResult::End) break;
      if (result == LineResult::TooLong) {
        lines.emplace_back("<too long>");
        break;
      }
      lines.emplace_back(line);
    }
    return lines;
  }
};

TEST_F(LineReaderTest, LineEndsAndTheLengthLimit) {
  const std::string l127(127, 'a');
  const std::string l128(128, 'b');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"a\rb\r\n", {"a\rb"}},  // a CR alone is an ordinary character
      {"x\r", {"x\r"}},
      {l127 + "\n" + l127, {l127, l127}},
      {l127 + "\r\n" + l127 + "\r\n", {l127, l127}},
      {l128, {"<too long>"}},
      {l128 + "\n", {"<too long>"}},
      {l128 + "\r\n", {"<too long>"}},
      {"ok\n" + l127 + "\r" + "\r\n", {"ok", "<too long>"}},  // 127 characters and a CR are 128
      // A file is read in blocks of 4096 bytes: a CR LF across two of them.
      {std::string(4095, '\n') + "\r\nx",
       [] {
         std::vector<std::string> lines(4096, "");
         lines.emplace_back("x");
         return lines;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.bytes.size() << " bytes";
}

TEST_F(LineReaderTest, CrLfScriptCompilesExactlyLikeLf) {
  const std::string lf = "#WAIT DATA /OK\n/AT\n:0D 0A\n#LOG @h:@m\n#f:LFEXT txt\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Compile(lf);
  const std::vector<std::string> lfListing = listing_;
  Compile(crlf);
  EXPECT_EQ(listing_, lfListing);
  EXPECT_TRUE(status_.texts.empty());
}

TEST_F(LineReaderTest, OnlyARegularFileIsOpened) {
  for (const std::string& path : {folder_ / "missing.scr", folder_.Path().string()}) {
    ScriptLineReader reader;
    EXPECT_FALSE(reader.OpenScript(path.c_str())) << path;
  }
}

TEST_F(LineReaderTest, ScriptTextInMemoryCompilesExactlyLikeTheFile) {
  const std::string script = "#f:OMIT :0D\n/AT\nbad\n#LOOP 70000\n#WAIT DATA /OK\r\n";
  Compile(script);
  const std::vector<std::string> fileListing = listing_;
  const std::vector<std::string> fileTexts = status_.texts;
  status_.texts.clear();
  ResetScriptSettings(registers_);  // as opening a script does before each compilation
  EXPECT_EQ(compiler_.CompileScriptText(script), PARSE_OK);
  BuildCodeListing(listing_, false, program_, registers_);
  EXPECT_EQ(listing_, fileListing);
  EXPECT_EQ(status_.texts, fileTexts);
  EXPECT_EQ(compiler_.CompileScriptText(std::string(200, 'x')), PARSE_ERR_LINE_TOO_LONG);
}

}  // namespace
}  // namespace trelvani
