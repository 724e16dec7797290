// trelvani-cli as users meet it: the real binary, real files, exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trelvani-cli-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  CliRun Cli(const std::string& arguments) const {
    const std::string command = std::string(TRELVANI_CLI) + " " + arguments + " >" + Path("out") + " 2>" + Path("err");
    const int raw = std::system(command.c_str());
    return CliRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read(Path("out")), Read(Path("err"))};
  }

  std::string dir_;
};

TEST_F(CliTest, HelpAndVersion) {
  const CliRun help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("compile"), std::string::npos);
  const CliRun version = Cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("trelvani-cli ") + TRELVANI_VERSION + "\n");
}

TEST_F(CliTest, WrongCommandLinesExitWithUsage) {
  for (const char* arguments : {"", "compile", "frobnicate", "compile a.scr b.scr", "compile --cod"}) {
    const CliRun run = Cli(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_FALSE(run.err.empty()) << arguments;
  }
}

TEST_F(CliTest, CompilePrintsTheListingAndMessagesAndSavesThemWithCrLf) {
  const std::string script = Write("s.scr", "#f:OMIT :0D\n/AT\nbad\n#LOOP 70000\n");
  const CliRun run = Cli("compile --cod " + Path("s.cod") + " --err " + Path("s.err") + " " + script);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "f: OIMT D\nf: LFEXT LOG\n0: DATA 41 54\n");
  EXPECT_EQ(run.err, "2: [Parser] 知らない記述に遭遇した\n3: [Parser] LOOP文のカウント値が越えている\n");
  EXPECT_EQ(Read(Path("s.cod")), "f: OIMT D\r\nf: LFEXT LOG\r\n0: DATA 41 54\r\n");
  EXPECT_EQ(Read(Path("s.err")),
            "2: [Parser] 知らない記述に遭遇した\r\n3: [Parser] LOOP文のカウント値が越えている\r\n");
}

TEST_F(CliTest, CleanScriptExitsZeroAndWritesAnEmptyErrFile) {
  const CliRun run = Cli("compile --err " + Path("s.err") + " " + Write("s.scr", "/hello\r\n"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Read(Path("s.err")), "");
}

TEST_F(CliTest, MissingScriptReportsItsMessage) {
  const CliRun run = Cli("compile " + Path("missing.scr"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "0: [Parser] ファイルオープンでエラー\n");
  EXPECT_EQ(run.out, "f: LFEXT LOG\n");
}

TEST_F(CliTest, UnwritableOutputFileIsAnIoError) {
  const CliRun run = Cli("compile --cod " + Path("no/such/dir.cod") + " " + Write("s.scr", "/A\n"));
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("cannot write"), std::string::npos);
}

TEST_F(CliTest, EveryExampleCompilesWithoutAMessage) {
  const std::filesystem::path examples = std::filesystem::path(TRELVANI_SOURCE_DIR) / "examples";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".scr") continue;
    ++seen;
    const CliRun run = Cli("compile " + entry.path().string());
    EXPECT_EQ(run.status, 0) << entry.path() << "\n" << run.err;
  }
  EXPECT_GE(seen, 5);
}

}  // namespace
