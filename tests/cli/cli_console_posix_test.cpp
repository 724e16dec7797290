// `trelvani-cli run --console`: lines on stdin reach a device, played by a
// pseudo-terminal, byte for byte in each encoding and line end; lines that
// cannot be sent are told and skip nothing else; the end of stdin leaves the
// run going; --raw passes every received byte value to stdout.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/pseudo_terminal.h"

namespace trelvani {
namespace {

// The run ends when the device says so.
constexpr char kUntilEnd[] = "#WAIT DATA /END\n";

class CliConsoleTest : public CliTest {
 protected:
  // Runs `script` with `options`, stdin read from a file holding `input`,
  // until the device has received `expected`'s size in bytes and answered
  // "END"; returns the run and what the device received.
  std::pair<CliRun, std::string> Converse(const std::string& options, const std::string& input, std::size_t expected,
                                          const std::string& script = kUntilEnd) {
    const std::string scriptFile = Write("c.scr", script);
    const std::string inputFile = Write("stdin", input);
    auto run = std::async(std::launch::async, [&] {
      return Cli("run --port " + device_.path() + " --timeout 20 " + options + " " + scriptFile + " <" + inputFile);
    });
    std::string received = device_.Receive(expected, std::chrono::seconds(10));
    device_.Send("END");
    return {run.get(), received};
  }

  testing::PseudoTerminal device_;
};

TEST_F(CliConsoleTest, EachLineReachesTheDeviceInTheEncodingAndLineEndChosen) {
  struct Case {
    const char* options;
    std::string input;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {"--encoding utf8", "abc\n", "abc"},
      {"--encoding utf8 --line-end cr", "\xC3\xA9 \xE3\x80\x9C\n", "\xC3\xA9 \xE3\x80\x9C\r"},
      // 〜 − ¥ ｱ 日本, as Windows' code page 932 has them.
      {"--line-end lf", "\xE3\x80\x9C\xE2\x88\x92\xC2\xA5\xEF\xBD\xB1\xE6\x97\xA5\xE6\x9C\xAC\n",
       "\x81\x60\x81\x7C\x5C\xB1\x93\xFA\x96\x7B\n"},
      // A CR before the line feed (a file written on Windows) is no part of the line.
      {"--encoding sjis --line-end crlf", "one\r\ntwo\n", "one\r\ntwo\r\n"},
      // An empty line sends the line end alone; a last line without a line feed still counts.
      {"--line-end cr", "\nlast", "\rlast\r"},
      // Hex lines give the bytes themselves, without a line end.
      {"--line-end crlf", ":00 ff 0D0a\n:7F\n", std::string("\x00\xFF\x0D\x0A\x7F", 5)},
      {"--encoding utf8 --line-end lf", "a\n:0D\nb\n", "a\n\rb\n"},
      // The names in any letter case, as the script's own words are written.
      {"--encoding UTF8 --line-end CrLf", "\xC3\xA9\n", "\xC3\xA9\r\n"},
      // The longest line, its CR before the line feed not counted.
      {"--encoding utf8", std::string(64 << 10, 'y') + "\r\n", std::string(64 << 10, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const auto [run, received] = Converse(std::string("--console ") + c.options, c.input, c.sent.size());
    EXPECT_EQ(received, c.sent);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(device_.DeviceHasInput()) << "nothing more was sent";
  }
}

TEST_F(CliConsoleTest, ALineThatCannotBeSentIsToldAndTheOthersGoOut) {
  const std::string input =
      "\xC3\xA4\n"  // ä has no Shift-JIS code
      "ok\xFF\n"    // not UTF-8
      ":0\n"        // half a byte
      ": x1\n"      // not hex
      ":\n"         // no byte at all
      + std::string((64 << 10) + 1, 'x') +
      "\n"  // one byte too long: none of it is kept, let alone sent
      "fine\n";
  const auto [run, received] = Converse("--console --line-end cr", input, 5);
  EXPECT_EQ(received, "fine\r");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "trelvani-cli: console line 1 not sent: character 1: \"\xC3\xA4\" (U+00E4) has no Shift-JIS code\n"
            "trelvani-cli: console line 2 not sent: character 3: the byte 0xFF is not UTF-8\n"
            "trelvani-cli: console line 3 not sent: column 3: the end of the line where a hex byte needs a digit "
            "(two digits per byte, as :0D 0A)\n"
            "trelvani-cli: console line 4 not sent: column 3: 'x' where a hex byte needs a digit (two digits per "
            "byte, as :0D 0A)\n"
            "trelvani-cli: console line 5 not sent: a line that starts with ':' gives hex bytes, and this one has "
            "none\n"
            "trelvani-cli: console line 6 not sent: longer than 65536 bytes\n");
  EXPECT_NE(run.out.find("S: 66 69 6E 65 0D"), std::string::npos) << "a console send shows as the script's\n"
                                                                  << run.out;
}

TEST_F(CliConsoleTest, TheEndOfStdinLeavesTheRunGoing) {
  // The last line has no line feed: it goes out only once stdin has ended.
  const std::string scriptFile = Write("c.scr", "#WAIT DATA /go\n/done\n");
  const std::string inputFile = Write("stdin", "first\nlast");
  auto run = std::async(std::launch::async, [&] {
    return Cli("run --port " + device_.path() + " --timeout 20 --console " + scriptFile + " <" + inputFile);
  });
  EXPECT_EQ(device_.Receive(9, std::chrono::seconds(10)), "firstlast");
  device_.Send("go");
  EXPECT_EQ(device_.Receive(4, std::chrono::seconds(10)), "done");
  const CliRun ended = run.get();
  EXPECT_EQ(ended.status, 0) << ended.err;
}

// The pauses themselves are measured by bench/link/paced_send_gaps.py; here
// the bytes of both senders arrive whole, each send in its order.
TEST_F(CliConsoleTest, PacedSendsArriveWholeAndInOrder) {
  const std::string fromScript = "ready\r\n";
  const std::string fromConsole = "ab\r\n";
  const auto [run, received] =
      Converse("--console --line-end crlf --char-delay 2 --line-delay 5", "ab\n",
               fromScript.size() + fromConsole.size(), "/ready\n:0D 0A\n" + std::string(kUntilEnd));
  EXPECT_TRUE(received == fromScript + fromConsole || received == fromConsole + fromScript) << received;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("72 65 61 64 79 0D 0A"), std::string::npos) << "a paced send shows whole\n" << run.out;
}

// A producer faster than the port is held back as a full pipe holds back any
// writer: a device that takes one byte a minute leaves the runner reading no
// more than its bounds, however much the producer has to give.
TEST_F(CliConsoleTest, AProducerFasterThanThePortIsHeldBackByThePipe) {
  // Writing on once the run has ended is how the test sees it end.
  signal(SIGPIPE, SIG_IGN);
  const std::string scriptFile = Write("c.scr", "#WAIT DATA /never\n");
  const std::string command = std::string(TRELVANI_CLI) + " run --port " + device_.path() +
                              " --timeout 3 --console --char-delay 60000 " + scriptFile + " >" + Path("out") + " 2>" +
                              Path("err");
  std::FILE* producer = popen(command.c_str(), "w");
  ASSERT_NE(producer, nullptr);
  const int stdinOfRun = fileno(producer);
  fcntl(stdinOfRun, F_SETFL, fcntl(stdinOfRun, F_GETFL) | O_NONBLOCK);
  // Lines as `yes AT+CSQ` gives them, for as long as the run takes them: it
  // ends by its time-out, and the pipe then has no reader.
  const std::string lines = [] {
    std::string many;
    while (many.size() < 4096) many += "AT+CSQ\n";
    return many;
  }();
  constexpr std::size_t kFarBeyondTheBounds = std::size_t{16} << 20;
  std::size_t given = 0;
  bool runEnded = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (;;) {
          const ssize_t written = write(stdinOfRun, lines.data(), lines.size());
          if (written > 0) given += static_cast<std::size_t>(written);
          if (written < 0 && errno == EPIPE) runEnded = true;
          if (written <= 0 || given >= kFarBeyondTheBounds) break;
        }
        return runEnded || given >= kFarBeyondTheBounds;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(ExitStatus(pclose(producer)), 124) << ReadFile(Path("err"));
  EXPECT_TRUE(runEnded);
  // The console's two bounds of 64 KiB, a read's buffer and the pipe's 64 KiB.
  EXPECT_LT(given, std::size_t{1} << 20) << "bytes the run took from stdin";
}

// `cat /dev/zero`: a line that never ends is told as soon as it is too
// long, and the lines after its end go out.
TEST_F(CliConsoleTest, ALineThatGrowsTooLongIsToldAtOnce) {
  const std::string command = std::string(TRELVANI_CLI) + " run --port " + device_.path() + " --timeout 20 --console " +
                              Write("c.scr", kUntilEnd) + " >" + Path("out") + " 2>" + Path("err");
  std::FILE* producer = popen(command.c_str(), "w");
  ASSERT_NE(producer, nullptr);
  const std::string endless((64 << 10) + 2, '\0');
  ASSERT_EQ(std::fwrite(endless.data(), 1, endless.size(), producer), endless.size());
  std::fflush(producer);
  EXPECT_TRUE(ErrSays("trelvani-cli: console line 1 not sent: longer than 65536 bytes\n"));
  std::fputs("still the same line\nok\n", producer);
  std::fflush(producer);
  EXPECT_EQ(device_.Receive(2, std::chrono::seconds(10)), "ok");
  device_.Send("END");
  EXPECT_EQ(ExitStatus(pclose(producer)), 0);
  EXPECT_EQ(ReadFile(Path("err")), "trelvani-cli: console line 1 not sent: longer than 65536 bytes\n");
}

TEST_F(CliConsoleTest, RawPassesEveryReceivedByteToStdoutAndTheMonitorLinesToTheMonFile) {
  const std::string scriptFile = Write("r.scr", "/ready\n" + std::string(kUntilEnd));
  auto run = std::async(std::launch::async, [&] {
    return Cli("run --port " + device_.path() + " --timeout 20 --console --raw --mon " + Path("r.mon") + " " +
               scriptFile + " </dev/null");
  });
  EXPECT_EQ(device_.Receive(5, std::chrono::seconds(10)), "ready");
  device_.Send(testing::AllByteValues() + "END");
  const CliRun ended = run.get();
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_TRUE(ended.out == testing::AllByteValues() + "END") << "not the bytes as received";
  const std::string monitor = ReadFile(Path("r.mon"));
  EXPECT_EQ(monitor.rfind("S: 72 65 61 64 79", 0), 0u) << monitor;
  EXPECT_NE(monitor.find("R: 00 01 02 03"), std::string::npos) << monitor;
}

TEST_F(CliTest, TheConsoleOptionsAreCheckedBeforeTheRun) {
  const std::string script = Write("s.scr", "/A\n");
  struct Case {
    const char* options;
    const char* told;
  };
  for (const Case& c : {Case{"--encoding utf8", "--encoding requires --console"},
                        Case{"--line-end cr", "--line-end requires --console"},
                        Case{"--console --encoding latin1", "--encoding: latin1 is not one of sjis|utf8"},
                        // The numbers the names stand for inside the program are not names.
                        Case{"--console --encoding 1", "--encoding: 1 is not one of sjis|utf8"},
                        Case{"--console --line-end 3", "--line-end: 3 is not one of none|cr|lf|crlf"}}) {
    const CliRun run = Cli(std::string("run --port loopback ") + c.options + " " + script + " </dev/null");
    EXPECT_EQ(run.status, 2) << c.options;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << c.options << "\n" << run.err;
    EXPECT_EQ(run.out, "") << "nothing ran";
  }
}

}  // namespace
}  // namespace trelvani
