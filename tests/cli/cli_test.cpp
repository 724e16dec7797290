// trelvani-cli as users meet it: the real binary, real files, exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "link/pseudo_terminal.h"
#include "link/ser2net_server.h"
#include "support/temp_folder.h"

namespace {

using trelvani::testing::PseudoTerminal;
using trelvani::testing::ReadFile;
using trelvani::testing::Ser2netServer;
using trelvani::testing::TempFolder;
using trelvani::testing::WriteFile;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_ / name; }

  std::string Write(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }

  CliRun Cli(const std::string& arguments) const {
    const std::string command = std::string(TRELVANI_CLI) + " " + arguments + " >" + Path("out") + " 2>" + Path("err");
    const int raw = std::system(command.c_str());
    return CliRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(Path("out")), ReadFile(Path("err"))};
  }

  TempFolder folder_{"trelvani-cli"};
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
  EXPECT_EQ(ReadFile(Path("s.cod")), "f: OIMT D\r\nf: LFEXT LOG\r\n0: DATA 41 54\r\n");
  EXPECT_EQ(ReadFile(Path("s.err")),
            "2: [Parser] 知らない記述に遭遇した\r\n3: [Parser] LOOP文のカウント値が越えている\r\n");
}

TEST_F(CliTest, CleanScriptExitsZeroAndWritesAnEmptyErrFile) {
  const CliRun run = Cli("compile --err " + Path("s.err") + " " + Write("s.scr", "/hello\r\n"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(Path("s.err")), "");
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

TEST_F(CliTest, RunOnTheLoopbackPortPrintsTheMonitorAndSavesEverything) {
  const std::string script = Write("r.scr", "#f:LFEXT TXT\n/HI\n#WAIT DATA /HI\n#RTS ON\n#LOG ok@r@n\n");
  const CliRun run =
      Cli("run --port loopback --settings 115200,8,N,1,rtscts --log-dir " + folder_.Path().string() + " --mon " +
          Path("r.mon") + " --cod " + Path("r.cod") + " --err " + Path("r.err") + " " + script);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string monitor =
      "S: 48 49                                           HI              \n"
      "R: 48 49 6F 6B 0D 0A                               HIok..          \n";
  EXPECT_EQ(run.out, monitor);
  EXPECT_EQ(run.err, "[Engine] RTS ON\n");
  EXPECT_EQ(ReadFile(Path("0000.TXT")), "HIok\r\n");
  std::string savedMonitor = monitor;
  for (std::size_t at = 0; (at = savedMonitor.find('\n', at)) != std::string::npos; at += 2)
    savedMonitor.insert(at, "\r");
  EXPECT_EQ(ReadFile(Path("r.mon")), savedMonitor);
  EXPECT_EQ(ReadFile(Path("r.cod")),
            "f: LFEXT TXT\r\n0: DATA 48 49\r\n1: WAIT DATA 48 49\r\n2: RTS ON\r\n3: LOG ok@r@n\r\n");
  EXPECT_EQ(ReadFile(Path("r.err")), "[Engine] RTS ON\r\n");
}

TEST_F(CliTest, RunStopsAtTheTimeOutAndOnSignalsAndStillSavesEverything) {
  // The loopback plug echoes the A, which finishes the S: line, so a printed
  // line shows that the run is under way.
  const std::string forever = Write("f.scr", "/A\n#LOOP\n#WAIT TIME 1\n#END\n");
  EXPECT_EQ(Cli("run --port loopback --timeout 0.2 " + forever).status, 124);
  for (const auto& [signal, status] : {std::pair{"TERM", 143}, std::pair{"INT", 130}}) {
    std::filesystem::remove(Path("f.mon"));
    std::filesystem::remove(Path("f.out"));
    const std::string command =
        std::string(TRELVANI_CLI) + " run --port loopback --mon " + Path("f.mon") + " " + forever + " >" +
        Path("f.out") + " & pid=$!; for i in $(seq 1000); do [ -s " + Path("f.out") +
        " ] && break; sleep 0.01; done; kill -" + signal +
        " $pid; for i in $(seq 1000); do kill -0 $pid 2>/dev/null || break; sleep 0.01; done; " +
        "kill -KILL $pid 2>/dev/null; wait $pid";  // a run that ignores the signal fails, not hangs
    const int raw = std::system(("bash -c '" + command + "'").c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, status) << signal;
    EXPECT_EQ(ReadFile(Path("f.mon")).substr(0, 5), "S: 41") << signal;  // written: the run ended cleanly
  }
}

TEST_F(CliTest, RunRefusesWhatItCannotUse) {
  const std::string script = Write("s.scr", "/A\n");
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  const std::string refusing = "rfc2217://127.0.0.1:" + std::to_string(trelvani::testing::FreeTcpPort());
  const Case cases[] = {
      {"run --port nosuchport " + script, 2, "オープンできない[nosuchport]"},
      {"run --port " + refusing + " " + script, 2, "オープンできない[" + refusing + "] Connection refused"},
      {"run --port tcp://no-such-host.invalid:4001 " + script, 2,
       "オープンできない[tcp://no-such-host.invalid:4001] name not found"},
      {"run --port tcp://127.0.0.1 " + script, 2, "port number is missing"},
      {"run --port loopback --settings 9600,9,N,1 " + script, 2, "the data bits must be 5, 6, 7 or 8"},
      {"run --port loopback --settings 9600,8,X,1 " + script, 2, "the parity must be N, O, E, M or S"},
      {"run --port loopback --settings fast " + script, 2, "expected BAUD,BITS,PARITY,STOP"},
      {"run --port loopback --log-dir " + Path("missing") + " " + script, 3, "ログファイルを開けない"},
      {"run " + script, 2, "--port"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
  }
}

// The script's own verdict: EXIT from any process ends the run with its
// status; --strict refuses a script with compile messages before it sends.
TEST_F(CliTest, RunEndsWithTheScriptsVerdict) {
  struct VerdictCase {
    const char* name;
    const char* options;
    const char* script;
    int status;
    bool sends;
  };
  const VerdictCase cases[] = {
      {"first process", "", "/A\n#EXIT 7\n/B\n", 7, true},
      {"later process, fail fast", "", "/ERROR\n#WAIT DATA /OK\n#EXIT 0\n#PROCESS\n#WAIT DATA /ERROR\n#EXIT 1\n", 1,
       true},
      {"inside a loop", "", "#LOOP\n/A\n#EXIT 42\n#END\n", 42, true},
      {"ran to its end", "", "/A\n", 0, true},
      {"strict, clean script", "--strict ", "/A\n#EXIT 5\n", 5, true},
      {"strict, compile messages", "--strict ", "/A\nbad\n", 1, false},
      {"not strict, compile messages", "", "/A\nbad\n", 0, true},
  };
  for (const VerdictCase& c : cases) {
    const std::string script = Write("verdict.scr", c.script);
    const CliRun run = Cli(std::string("run --port loopback --timeout 10 ") + c.options + script);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out.find("S: 41") != std::string::npos || run.out.find("S: 45") != std::string::npos, c.sends)
        << c.name << "\n"
        << run.out;
  }
}

// A run on a port served by ser2net, whose pseudo-terminal the test plays.
class CliNetworkTest : public CliTest {
 protected:
  void SetUp() override {
    if (Ser2netServer::Program().empty()) GTEST_SKIP() << "ser2net is not installed (make deps installs it)";
    CliTest::SetUp();
    server_ = std::make_unique<Ser2netServer>(terminal_.path(), Ser2netServer::Mode::kRfc2217);
  }

  // Waits (bounded) until the run's settings have reached the terminal.
  bool WaitForSpeed(speed_t speed) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      termios settings = terminal_.SlaveSettings();
      if (cfgetospeed(&settings) == speed) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  PseudoTerminal terminal_;
  std::unique_ptr<Ser2netServer> server_;
};

TEST_F(CliNetworkTest, AWaitForDataIsAnsweredThroughThePortServerWithTheRunsSettings) {
  const std::string script = Write("p.scr", "#f:STOPBITS 2\n#WAIT DATA /PING\n/PONG\n:0D0A\n");
  auto run = std::async(std::launch::async, [&] {
    return Cli("run --port " + server_->PortName() + " --settings 57600,8,E,2 --timeout 20 " + script);
  });
  ASSERT_TRUE(WaitForSpeed(B57600)) << server_->Messages();
  EXPECT_NE(terminal_.SlaveSettings().c_cflag & CSTOPB, 0u);
  // A script sees only what arrives once it waits: PING until it answers.
  std::string answer;
  for (int attempt = 0; attempt < 50 && answer.empty(); ++attempt) {
    terminal_.Send("PING");
    answer = terminal_.Receive(6, std::chrono::milliseconds(200));
  }
  EXPECT_EQ(answer, "PONG\r\n");
  const CliRun done = run.get();
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_NE(done.out.find("S: 50 4F 4E 47 0D 0A"), std::string::npos) << done.out;
}

TEST_F(CliNetworkTest, AnUnconfirmedRtsIsToldOnceAndAServerThatEndsIsALostPort) {
  const std::string script = Write("k.scr", "#RTS ON\n#RTS OFF\n#RTS ON\n#WAIT DATA /NEVER\n");
  auto run = std::async(std::launch::async, [&] {
    return Cli("run --port " + server_->PortName() + " --settings 57600,8,N,1 --timeout 5 " + script);
  });
  ASSERT_TRUE(WaitForSpeed(B57600)) << server_->Messages();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the time for RTS to be confirmed
  server_->Kill();
  const CliRun done = run.get();
  EXPECT_NE(done.status, 0);
  const std::string notice = "ポートの警告[" + server_->PortName() + "] (the port server did not confirm RTS";
  const std::size_t first = done.err.find(notice);
  EXPECT_NE(first, std::string::npos) << done.err;
  EXPECT_EQ(done.err.find(notice, first + 1), std::string::npos) << "told once\n" << done.err;
  EXPECT_NE(done.err.find("ポートが切断された[" + server_->PortName() + "]"), std::string::npos) << done.err;
}

TEST_F(CliTest, PortsListsTheLoopbackPlug) {
  const CliRun run = Cli("ports");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("loopback"), std::string::npos);
}

}  // namespace
