// A script that decides, run on the loopback port: its second process plays
// the device, answering the AT command with OK, with ERROR or not at all, and
// the exit status follows the case that arrived. A block that got no answer
// says so on stderr and in the JUnit report's failure message.
#include <gtest/gtest.h>

#include <string>

#include "cli_fixture.h"

namespace trelvani {
namespace {

// The EXPECT is on line 2 (counted from 0, as every script message counts).
std::string AtCommandAndDevice(const std::string& answer) {
  return "/AT\n:0D\n#EXPECT 500 MS\n#CASE /OK\n#EXIT 0\n#CASE /ERROR\n#EXIT 2\n#END\n#EXIT 3\n"
         "#PROCESS\n#WAIT DATA /AT\n" +
         answer;
}

TEST_F(CliTest, AnExpectBlockDecidesTheExitStatus) {
  const std::string timedOut = "[Engine] 2: EXPECT 500 MS 以内にどのCASEも来なかった";
  struct Case {
    const char* answer;
    int status;
    bool saysTimedOut;
  };
  const Case cases[] = {{"/OK\n", 0, false}, {"/ERROR\n", 2, false}, {"", 3, true}};
  for (const Case& c : cases) {
    const std::string script = Write("at.scr", AtCommandAndDevice(c.answer));
    const CliRun run = Cli("run --port loopback --timeout 20 --junit " + Path("at.xml") + " " + script);
    EXPECT_EQ(run.status, c.status) << c.answer << run.err;
    EXPECT_EQ(run.err.find(timedOut) != std::string::npos, c.saysTimedOut) << c.answer << run.err;
    const std::string report = ReadFile(Path("at.xml"));
    const std::string message = "exit status 3: the script ended with #EXIT 3; " + timedOut;
    EXPECT_EQ(report.find("message=\"" + message + "\"") != std::string::npos, c.saysTimedOut) << report;
  }
}

}  // namespace
}  // namespace trelvani
