// Scripts that are not regular files never hold up the compiler: a FIFO
// nobody writes to would make an open wait for ever, and a device could be
// read for ever. A regular file whose read fails says so.
#include <sys/stat.h>

#include <string>

#include "compile_fixture.h"
#include "compiler/line_reader.h"

namespace trelvani {
namespace {

using testing::CompileFixture;

TEST_F(CompileFixture, FifosAndDevicesAreNeverOpenedAndAFailedReadIsTold) {
  const std::string fifo = folder_ / "fifo.scr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {fifo, "0: [Parser] ファイルオープンでエラー"},
      {"/dev/zero", "0: [Parser] ファイルオープンでエラー"},
      {"/dev/null", "0: [Parser] ファイルオープンでエラー"},
      // A regular file whose first read fails (address 0 of this process).
      {"/proc/self/mem", "0: [Parser] ファイル読み込みでエラー"},
  };
  for (const Case& c : cases) {
    CompilePath(c.path);
    EXPECT_EQ(status_.texts, std::vector<std::string>{c.message}) << c.path;
    ScriptLineReader reader;
    EXPECT_EQ(reader.OpenScript(c.path.c_str()), c.path == "/proc/self/mem") << c.path;
  }
}

}  // namespace
}  // namespace trelvani
