// What the runner refuses, and how it tells it: scripts it cannot read,
// time-out values, outputs it cannot write, line settings a device refuses,
// messages before a run ends early. FIFOs, /dev/full and pseudo-terminals are
// POSIX's.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/pseudo_terminal.h"

namespace trelvani {
namespace {

class CliInputTest : public CliTest {
 protected:
  // With the streams redirected as `redirections` says; a run that has not
  // ended after 20 s is killed, so that a hang fails the test.
  CliRun CliWith(const std::string& arguments, const std::string& redirections) const {
    std::filesystem::remove(Path("out"));
    std::filesystem::remove(Path("err"));
    const std::string command =
        "timeout -s KILL 20 " + std::string(TRELVANI_CLI) + " " + arguments + " " + redirections;
    return CliRun{ExitStatus(std::system(command.c_str())), ReadFile(Path("out")), ReadFile(Path("err"))};
  }
  CliRun Run(const std::string& arguments) const { return CliWith(arguments, ">" + Path("out") + " 2>" + Path("err")); }
};

TEST_F(CliInputTest, AScriptThatCannotBeReadEndsARunBeforeThePortOpensAndNeverHoldsUpACompile) {
  ASSERT_EQ(mkfifo(Path("fifo.scr").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder.scr"));
  struct Case {
    std::string script;
    std::string reason;
  };
  std::vector<Case> cases = {
      {Path("missing.scr"), "No such file or directory"},
      {Path("folder.scr"), "is a directory"},
      {Path("fifo.scr"), "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  if (geteuid() != 0) {  // root reads any file
    Write("locked.scr", "/A\n");
    std::filesystem::permissions(Path("locked.scr"), std::filesystem::perms::none);
    cases.push_back({Path("locked.scr"), "Permission denied"});
  }
  for (const Case& c : cases) {
    // A port that cannot be opened: its message would show that it was tried.
    const CliRun run = Run("run --port nosuchport " + c.script);
    EXPECT_EQ(run.status, 2) << c.script;
    EXPECT_EQ(run.err, c.script + ": " + c.reason + "\n") << c.script;
    const CliRun compile = Run("compile " + c.script);
    EXPECT_EQ(compile.status, 1) << c.script;
    // The compiler's own message first, then the file and the reason.
    EXPECT_EQ(compile.err, "0: [Parser] ファイルオープンでエラー\n" + c.script + ": " + c.reason + "\n") << c.script;
  }
}

TEST_F(CliInputTest, APortThatStaysBusyWhileItIsWaitedForIsToldOnce) {
  testing::PseudoTerminal device;
  // Another program holds the port as the runner would.
  const int holder = open(device.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const CliRun run = Run("run --port " + device.path() + " --wait-port 0.6 " + Write("s.scr", "/A\n"));
  close(holder);
  EXPECT_EQ(run.status, 2);
  const std::string told = "オープンできない[" + device.path() + "]";
  const std::size_t first = run.err.find(told);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(told, first + 1), std::string::npos) << run.err;
}

TEST_F(CliInputTest, ARunThatEndsBeforeItStartsStillPrintsEveryMessage) {
  const std::string script = Write("s.scr", "/A\nbad\n");
  const CliRun strict = Run("run --port loopback --strict " + script);
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.err, "1: [Parser] 知らない記述に遭遇した\n");
  const CliRun noLogFolder = Run("run --port loopback --log-dir " + Write("file", "") + "/logs " + script);
  EXPECT_EQ(noLogFolder.status, 3);
  EXPECT_EQ(noLogFolder.err.rfind("1: [Parser] 知らない記述に遭遇した\ntrelvani-cli: cannot make the log folder ", 0),
            0u)
      << noLogFolder.err;
}

TEST_F(CliInputTest, TheTimeOutIsAFinitePositiveNumberAndTooLargeMeansNoLimit) {
  const std::string script = Write("s.scr", "/A\n");
  for (const char* refused : {"nan", "NaN", "inf", "infinity", "-infinity", "-1", "0", "1e-999", "abc", "1s", "0x10"}) {
    const CliRun run = Run(std::string("run --port loopback --timeout ") + refused + " " + script);
    EXPECT_EQ(run.status, 2) << refused;
    EXPECT_EQ(run.err.rfind(std::string("--timeout ") + refused + ": ", 0), 0u) << refused << "\n" << run.err;
  }
  // Past what the clock can hold: the script ends by itself long before.
  for (const char* unlimited : {"9.3e9", "1e300", "1e999"}) {
    const CliRun run = Run(std::string("run --port loopback --timeout ") + unlimited + " " + script);
    EXPECT_EQ(run.status, 0) << unlimited << "\n" << run.err;
  }
  EXPECT_EQ(Run("run --port loopback --timeout 0.5 " + script).status, 0);
}

TEST_F(CliInputTest, AStdoutOrStderrThatCannotBeWrittenIsAnIoError) {
  const std::string clean = Write("clean.scr", "/A\n");
  const std::string messages = Write("messages.scr", "bad\n");
  struct Case {
    std::string arguments;
    std::string redirections;
    std::string err;  // what stderr says, when it can
  };
  const Case cases[] = {
      {"compile " + clean, ">/dev/full 2>" + Path("err"), "trelvani-cli: stdout: No space left on device\n"},
      {"compile " + messages, ">/dev/full 2>" + Path("err"),
       "0: [Parser] 知らない記述に遭遇した\ntrelvani-cli: stdout: No space left on device\n"},
      {"run --port loopback " + clean, ">/dev/full 2>" + Path("err"),
       "trelvani-cli: stdout: No space left on device\n"},
      {"ports", ">/dev/full 2>" + Path("err"), "trelvani-cli: stdout: No space left on device\n"},
      {"--version", ">/dev/full 2>" + Path("err"), "trelvani-cli: stdout could not be written\n"},
      {"compile " + messages, ">" + Path("out") + " 2>/dev/full", ""},
  };
  for (const Case& c : cases) {
    const CliRun run = CliWith(c.arguments, c.redirections);
    EXPECT_EQ(run.status, 3) << c.arguments << " " << c.redirections;
    EXPECT_EQ(run.err, c.err) << c.arguments << " " << c.redirections;
  }
}

TEST_F(CliInputTest, LineSettingsTheDeviceRefusesEndTheRunAndSayWhich) {
  // A pseudo-terminal keeps 8 bits without parity, whatever it is asked.
  testing::PseudoTerminal device;
  const CliRun run = Run("run --port " + device.path() + " --settings 9600,7,E,1 " + Write("s.scr", "/A\n"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "設定できない[" + device.path() + "] --settings 9600,7,E,1: the device refuses these line settings\n");
  EXPECT_EQ(device.Receive(1, std::chrono::milliseconds(100)), "") << "the script did not run";
  EXPECT_EQ(Run("run --port " + device.path() + " --settings 9600,8,N,2 " + Write("s.scr", "/A\n")).status, 0);
}

// A pseudo-terminal has no modem lines: the run goes on and says so once.
TEST_F(CliInputTest, DtrAndABreakOnADeviceWithoutModemLinesAreToldOnceToHaveNoEffect) {
  testing::PseudoTerminal device;
  const std::string script = Write("b.scr", "#BREAK 5 MS\n#DTR OFF\n#BREAK\n#WAIT TIME 50 MS\n#EXIT 4\n");
  const CliRun run = Run("run --port " + device.path() + " --dtr on --timeout 20 " + script);
  EXPECT_EQ(run.status, 4) << run.err;
  const std::string notice =
      "ポートの警告[" + device.path() + "] (the device has no modem lines: DTR and BREAK have no effect)";
  const std::size_t first = run.err.find(notice);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(notice, first + 1), std::string::npos) << "told once\n" << run.err;
}

TEST_F(CliInputTest, StopBitsGivenWithTheSettingsHoldUnlessTheScriptAsksForTwo) {
  struct Case {
    const char* settings;
    const char* scriptSetting;
    bool twoStopBits;
  };
  const Case cases[] = {
      {"9600,8,N,2", "", true},
      {"9600,8,N,1", "", false},
      {"9600,8,N,1", "#f:STOPBITS 2\n", true},
      {"9600,8,N,1", "#f:STOPBITS 0\n", false},
      {"9600,8,N,2", "#f:STOPBITS 1\n", true},
  };
  testing::PseudoTerminal device;
  for (const Case& c : cases) {
    // The run gives the terminal back as it found it: its settings are seen
    // while it runs, once its first byte came.
    const std::string script = Write("s.scr", std::string(c.scriptSetting) + "/A\n#WAIT DATA /go\n");
    CliRun run{};
    std::thread runner([&] { run = Run("run --port " + device.path() + " --settings " + c.settings + " " + script); });
    EXPECT_EQ(device.Receive(1, std::chrono::seconds(15)), "A") << c.settings << " " << c.scriptSetting;
    EXPECT_EQ((device.SlaveSettings().c_cflag & CSTOPB) != 0, c.twoStopBits) << c.settings << " " << c.scriptSetting;
    device.Send("go");
    runner.join();
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

}  // namespace
}  // namespace trelvani
