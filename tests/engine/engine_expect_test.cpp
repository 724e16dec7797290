// EXPECT blocks on the fake clock: the first case to arrive wins, a tie on
// one byte goes to the case written first, the limit runs out exactly on its
// tick, a block without TIMEOUT goes on past its END with a status text, only
// bytes received after the block began count, blocks nest, and eight
// processes wait in blocks at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/engine_rig.h"

namespace trelvani {
namespace {

using testing::EngineRig;
using testing::ProgramWriter;

// What happens once the script has started and taken its first step; each
// event is followed by a step, as the worker steps the engine after a byte
// or a tick.
struct Event {
  std::string received;  // received one byte at a time
  int ticks = 0;
};

struct ExpectCase {
  const char* name;
  std::function<void(ProgramWriter&)> write;
  std::vector<Event> events;
  std::string sent;
  std::vector<std::string> statusTexts;
};

std::string TimedOut(int line, int milliseconds) {
  return "[Engine] " + ExpectTimedOutText(static_cast<std::uint32_t>(line), milliseconds);
}

// OK, ERROR or 100 ms, each sending its digit, then "z".
void OkErrorOrTimeout(ProgramWriter& s) {
  s.Expect(100).Case("OK").Data("1").Case("ERROR").Data("2").Timeout().Data("3").EndExpect(4).Data("z");
}

void StartAndPlay(const ExpectCase& c, EngineRig& rig) {
  ProgramWriter script = rig.Script();
  c.write(script);
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  for (const Event& event : c.events) {
    rig.Receive(event.received);
    rig.Ticks(event.ticks);
    rig.engine.EngineStep();
  }
}

TEST(EngineExpectTest, WhichLinesRun) {
  const ExpectCase cases[] = {
      {"the first case", OkErrorOrTimeout, {{"xxOKyy ERROR"}}, "1z", {}},
      {"the second case", OkErrorOrTimeout, {{"ERR"}, {"OR"}}, "2z", {}},
      {"the first to arrive, not the first written", OkErrorOrTimeout, {{"ERROR OK"}}, "2z", {}},
      {"TIMEOUT exactly at the limit", OkErrorOrTimeout, {{"", 99}, {"", 1}}, "3z", {}},
      {"a case on the last tick before the limit", OkErrorOrTimeout, {{"", 99}, {"OK", 0}, {"", 1}}, "1z", {}},
      {"a tie on one byte goes to the case written first",
       [](ProgramWriter& s) { s.Expect(100).Case("XB").Data("1").Case("B").Data("2").EndExpect(); },
       {{"XB"}},
       "1",
       {}},
      {"the same tie written the other way round",
       [](ProgramWriter& s) { s.Expect(100).Case("B").Data("1").Case("XB").Data("2").EndExpect(); },
       {{"XB"}},
       "1",
       {}},
      {"a wildcard stands for any byte",
       [](ProgramWriter& s) { s.Expect(100).Case("\x06?\x0D", 0b010).Data("1").EndExpect(); },
       {{"\x06\x0D\x06"}, {"A\x0D"}},
       "1",
       {}},
      {"a wildcard at the end",
       [](ProgramWriter& s) { s.Expect(100).Case("B").Data("2").Case("A?", 0b10).Data("1").EndExpect(); },
       {{"xA"}, {"\xFF"}},
       "1",
       {}},
      {"without TIMEOUT the run goes on past END and says which EXPECT ran out",
       [](ProgramWriter& s) { s.Expect(50).Case("OK").Data("1").EndExpect(7).Data("z"); },
       {{"", 50}},
       "z",
       {TimedOut(7, 50)}},
      {"a limit of 0 runs out at once",
       [](ProgramWriter& s) { s.Expect(0).Case("OK").Data("1").Timeout().Data("3").EndExpect().Data("z"); },
       {},
       "3z",
       {}},
      {"an empty block waits its limit",
       [](ProgramWriter& s) { s.Expect(5).EndExpect(2).Data("z"); },
       {{"", 4}, {"", 1}},
       "z",
       {TimedOut(2, 5)}},
      {"a case's lines may end the run",
       [](ProgramWriter& s) { s.Expect(100).Case("ERROR").Exit(2).EndExpect().Data("z"); },
       {{"ERROR"}},
       "",
       {"[Engine] EXIT 2"}},
      {"blocks nest in loops and in cases",
       [](ProgramWriter& s) {
         s.Loop(2).Expect(100).Case("A").Expect(100).Case("B").Data("b").EndExpect().Data("a");
         s.Timeout().Data("t").EndExpect().End().Data("z");
       },
       {{"A"}, {"B"}, {"", 100}},
       "batz",
       {}},
      {"a loop in a case",
       [](ProgramWriter& s) { s.Expect(100).Case("A").Loop(3).Data("a").End().Case("B").Data("b").EndExpect(); },
       {{"A"}},
       "aaa",
       {}},
  };
  for (const ExpectCase& c : cases) {
    EngineRig rig;
    StartAndPlay(c, rig);
    rig.RunToEnd();
    EXPECT_EQ(rig.window.SentText(), c.sent) << c.name;
    EXPECT_EQ(rig.window.StatusTexts(), c.statusTexts) << c.name;
  }
}

TEST(EngineExpectTest, OnlyBytesReceivedAfterTheBlockBeganCount) {
  EngineRig rig;
  rig.Script().WaitByte(1).Expect(100).Case("OK").Data("1").EndExpect().Data("z");
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  rig.Receive("OKO");  // the WAIT BYTE takes the first; the block begins after the step
  rig.engine.EngineStep();
  ASSERT_EQ(rig.engine.Snapshot().slots[0].state, PS_EXPECT);
  rig.Receive("K");  // completes "OK" only with a byte from before the block
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "");
  rig.Receive("OK");
  rig.RunToEnd();
  EXPECT_EQ(rig.window.SentText(), "1z");
}

TEST(EngineExpectTest, TheLimitIsWhenTheNextStepIsDue) {
  EngineRig rig;
  rig.Script().Expect(100).Case("OK").EndExpect();
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  rig.Ticks(40);
  EXPECT_EQ(rig.engine.MillisecondsUntilDue(), 60);
}

// A chunk of received bytes ends after the byte that completes a case, so
// that the case's lines run before the next byte is delivered; a WAIT DATA
// waiting beside the block still finds its bytes.
TEST(EngineExpectTest, AChunkEndsAtTheByteThatCompletesACase) {
  EngineRig rig;
  rig.Script().Expect(100).Case("OK").Data("1").EndExpect().Process().WaitData("yy").Data("2");
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  const std::string chunk = "xOKyy";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
  ASSERT_EQ(rig.engine.EngineReceiveBytes(bytes, chunk.size()), 3u);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "1");
  EXPECT_EQ(rig.engine.EngineReceiveBytes(bytes + 3, 2), 2u);
  rig.RunToEnd();
  EXPECT_EQ(rig.window.SentText(), "12");
}

TEST(EngineExpectTest, EightProcessesWaitInBlocksAtOnce) {
  EngineRig rig;
  ProgramWriter script = rig.Script();
  for (int p = 0; p < 8; ++p) {
    if (p > 0) script.Process();
    const std::string digit = std::to_string(p);
    script.Expect(100 + p).Case("P" + digit).Data(digit).Case("Q").Data("q").EndExpect(static_cast<std::uint32_t>(p));
  }
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  for (const ProcessSlot& slot : rig.engine.Snapshot().slots) EXPECT_EQ(slot.state, PS_EXPECT);
  rig.Receive("P5P0P7");
  rig.engine.EngineStep();  // the released processes run in slot order
  EXPECT_EQ(rig.window.SentText(), "057");
  rig.Receive("Q");  // every block still waiting takes it
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "057qqqqq");
  EXPECT_FALSE(rig.engine.EngineIsRunning());
}

TEST(EngineExpectTest, EightProcessesRunOutOfTimeEachAtItsOwnLimit) {
  EngineRig rig;
  ProgramWriter script = rig.Script();
  for (int p = 0; p < 8; ++p) {
    if (p > 0) script.Process();
    script.Expect(10 * (p + 1)).Case("never").EndExpect(static_cast<std::uint32_t>(p));
  }
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  std::vector<std::string> expected;
  for (int p = 0; p < 8; ++p) {
    rig.Ticks(10);
    rig.engine.EngineStep();
    expected.push_back(TimedOut(p, 10 * (p + 1)));
    EXPECT_EQ(rig.window.StatusTexts(), expected);
  }
  EXPECT_FALSE(rig.engine.EngineIsRunning());
}

// A block whose links do not lead to its END, as no compiler writes one, is
// refused rather than followed.
TEST(EngineExpectTest, ABrokenBlockIsAnUnknownInstruction) {
  EngineRig rig;
  rig.Script().Raw(OP_EXPECT, 100, 0).Data("z");
  rig.engine.EngineStart();
  rig.RunToEnd();
  EXPECT_EQ(rig.window.SentText(), "z");
  EXPECT_EQ(rig.window.StatusTexts(), std::vector<std::string>{"[Engine] 知らない命令があった"});
}

TEST(EngineExpectTest, TheTimedOutTextIsRecognised) {
  EXPECT_TRUE(IsExpectTimedOutStatus(TimedOut(12, 2000)));
  EXPECT_FALSE(IsExpectTimedOutStatus(ExpectTimedOutText(12, 2000)));
  EXPECT_FALSE(IsExpectTimedOutStatus("[Engine] EXIT 3"));
}

}  // namespace
}  // namespace trelvani
