#include "compiler/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_fixture.h"

namespace trelvani {
namespace {

using testing::CompileFixture;

// What the reader gives for a file: each line, "<too long>" or "<read error>".
class LineReaderTest : public CompileFixture {
 protected:
  std::vector<std::string> ReadAll(const std::string& bytes) {
    ScriptLineReader reader;
    EXPECT_TRUE(reader.OpenScript(WriteScript(bytes).c_str()));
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

TEST_F(LineReaderTest, MissingFileCannotBeOpened) {
  ScriptLineReader reader;
  EXPECT_FALSE(reader.OpenScript((folder_ / "missing.scr").c_str()));
}

}  // namespace
}  // namespace trelvani
