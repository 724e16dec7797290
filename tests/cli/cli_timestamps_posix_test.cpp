// Time stamps on the runner's monitor lines, over a pseudo-terminal that
// plays the device: their format and order, the line a pause starts, the
// files they reach and the one they never reach, and runs without them that
// are exactly as they were; and a flood of lines, printed every one, with
// and without times.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/pseudo_terminal.h"

namespace trelvani {
namespace {

using std::chrono::milliseconds;

// Says "ready" once it waits for "go", answers "ok" and ends at "12".
constexpr char kScript[] = "/ready\n#WAIT DATA /go\n/ok\n#WAIT DATA /12\n";
// What that exchange shows without time stamps, "1" and "2" together.
const std::string kUntimedLines =
    "S: 72 65 61 64 79                                  ready           \n"
    "R: 67 6F                                           go              \n"
    "S: 6F 6B                                           ok              \n"
    "R: 31 32                                           12              \n";
constexpr std::size_t kTimeLength = 13;  // "HH:MM:SS.mmm "

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WithCrLf(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
  return text;
}

// The local time of day now, in milliseconds.
long long LocalMsOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + now.tv_nsec / 1000000;
}

// The milliseconds of a line's "HH:MM:SS.mmm " start, or -1 when it has none.
long long TimeOf(const std::string& line) {
  static const std::regex kTime(R"(^(\d\d):(\d\d):(\d\d)\.(\d\d\d) )");
  std::smatch parts;
  if (!std::regex_search(line, parts, kTime)) return -1;
  return ((std::stoll(parts[1]) * 60 + std::stoll(parts[2])) * 60 + std::stoll(parts[3])) * 1000 + std::stoll(parts[4]);
}

class CliTimestampsTest : public CliTest {
 protected:
  // Runs the script with `options` while the device plays its part: "go"
  // once the script says "ready", then "1" and, `pause` later, "2".
  CliRun Exchange(const std::string& options, milliseconds pause) {
    const std::string script = Write("t.scr", kScript);
    auto run = std::async(std::launch::async, [&] {
      return Cli("run --port " + device_.path() + " --timeout 20 --log-dir " + folder_.Path().string() + " --mon " +
                 Path("t.mon") + " " + options + " " + script);
    });
    // The script waits for "go" before "ready" leaves, in the same step.
    EXPECT_EQ(device_.Receive(5, std::chrono::seconds(10)), "ready");
    device_.Send("go");
    EXPECT_EQ(device_.Receive(2, std::chrono::seconds(10)), "ok");
    device_.Send("1");
    std::this_thread::sleep_for(pause);
    device_.Send("2");
    return run.get();
  }

  testing::PseudoTerminal device_;
};

TEST_F(CliTimestampsTest, EachLineStartsWithItsTimeAndIsOtherwiseTheLineOfARunWithout) {
  const CliRun untimed = Exchange("", milliseconds(0));
  EXPECT_EQ(untimed.status, 0) << untimed.err;
  EXPECT_EQ(untimed.out, kUntimedLines);
  EXPECT_EQ(ReadFile(Path("t.mon")), WithCrLf(kUntimedLines));
  EXPECT_EQ(ReadFile(Path("0000.LOG")), "go12");

  const long long before = LocalMsOfDay();
  const CliRun timed = Exchange("--timestamps", milliseconds(0));
  const long long after = LocalMsOfDay();
  EXPECT_EQ(timed.status, 0) << timed.err;
  EXPECT_EQ(ReadFile(Path("t.mon")), WithCrLf(timed.out));
  EXPECT_EQ(ReadFile(Path("0001.LOG")), "go12") << "the log file has no times";

  std::string withoutTimes;
  long long previous = -1;
  for (const std::string& line : SplitLines(timed.out)) {
    const long long time = TimeOf(line);
    ASSERT_GE(time, 0) << line;
    EXPECT_GE(time, previous) << "times never go back\n" << timed.out;
    if (before <= after) {  // not across midnight
      EXPECT_GE(time, before) << line;
      EXPECT_LE(time, after) << line;
    }
    previous = time;
    withoutTimes += line.substr(kTimeLength) + "\n";
  }
  EXPECT_EQ(withoutTimes, kUntimedLines);
}

TEST_F(CliTimestampsTest, APauseLongerThanTheLineGapStartsALineWithItsOwnTime) {
  const CliRun split = Exchange("--timestamps", milliseconds(400));
  EXPECT_EQ(split.status, 0) << split.err;
  const std::vector<std::string> lines = SplitLines(split.out);
  ASSERT_EQ(lines.size(), 5u) << split.out;
  EXPECT_EQ(lines[3].substr(kTimeLength), "R: 31                                              1               ");
  EXPECT_EQ(lines[4].substr(kTimeLength), "R: 32                                              2               ");
  EXPECT_GE(TimeOf(lines[4]) - TimeOf(lines[3]), 250) << "the time of the byte's arrival\n" << split.out;

  const CliRun joined = Exchange("--timestamps --line-gap 5000", milliseconds(400));
  EXPECT_EQ(joined.status, 0) << joined.err;
  const std::vector<std::string> joinedLines = SplitLines(joined.out);
  ASSERT_EQ(joinedLines.size(), 4u) << joined.out;
  EXPECT_EQ(joinedLines[3].substr(kTimeLength), SplitLines(kUntimedLines)[3]);
}

// The monitor line of up to 16 received bytes, as a saved line is.
std::string ReceivedLine(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  std::string chars;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    hex += {kDigits[value >> 4], kDigits[value & 0x0F], ' '};
    chars += value >= 0x20 && value <= 0x7E ? byte : '.';
  }
  hex.resize(48, ' ');
  chars.resize(16, ' ');
  return "R: " + hex + chars;
}

// More lines than the monitor keeps, arriving faster than they are shown:
// stdout and the .mon file have every line once and in order, the line still
// growing at the end too.
TEST_F(CliTimestampsTest, AFloodPrintsAndSavesEveryLine) {
  std::string flood;
  for (std::size_t i = 0; i < 1500 * 16 + 5; ++i)
    flood.push_back(static_cast<char>(i * 7 % 251 == 'Z' ? 0 : i * 7 % 251));
  flood += "ZZ";
  std::vector<std::string> expected = {SplitLines(kUntimedLines)[0]};
  for (std::size_t at = 0; at < flood.size(); at += 16) expected.push_back(ReceivedLine(flood.substr(at, 16)));
  const std::string script = Write("f.scr", "/ready\n#WAIT DATA /ZZ\n");
  for (const std::string options : {"", "--timestamps --line-gap 86400000"}) {
    SCOPED_TRACE(options);
    auto run = std::async(std::launch::async, [&] {
      return Cli("run --port " + device_.path() + " --timeout 60 --mon " + Path("f.mon") + " " + options + " " +
                 script);
    });
    EXPECT_EQ(device_.Receive(5, std::chrono::seconds(10)), "ready");
    device_.Send(flood);
    const CliRun flooded = run.get();
    ASSERT_EQ(flooded.status, 0) << flooded.err;
    std::vector<std::string> printed = SplitLines(flooded.out);
    const std::vector<std::string> saved = SplitLines(ReadFile(Path("f.mon")));
    ASSERT_EQ(saved.size(), printed.size());
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), printed.begin(),
                           [](const std::string& line, const std::string& shown) { return line == shown + "\r"; }));
    if (!options.empty()) {
      for (std::string& line : printed) line.erase(0, kTimeLength);
    }
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(CliTest, TheLineGapIsAWholeNumberOfMillisecondsUpToADay) {
  const std::string script = Write("s.scr", "/A\n");
  for (const char* refused : {"-1", "abc", "1.5", "100ms", "", "86400001", "99999999999999999999999"}) {
    const CliRun run = Cli(std::string("run --port loopback --timestamps --line-gap '") + refused + "' " + script);
    EXPECT_EQ(run.status, 2) << refused;
    const std::string told = *refused == '\0' ? "--line-gap: empty value" : std::string("--line-gap ") + refused + ": ";
    EXPECT_EQ(run.err.rfind(told, 0), 0u) << refused << "\n" << run.err;
    EXPECT_EQ(run.out, "") << "nothing ran";
  }
  for (const char* accepted : {"0", "100", "86400000"}) {
    EXPECT_EQ(Cli(std::string("run --port loopback --timestamps --line-gap ") + accepted + " " + script).status, 0)
        << accepted;
  }
  // Without times it still says when an unfinished line is written out.
  EXPECT_EQ(Cli("run --port loopback --line-gap 100 " + script).status, 0);

  const CliRun help = Cli("run --help");
  EXPECT_NE(help.out.find("--timestamps"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--line-gap MS"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace trelvani
