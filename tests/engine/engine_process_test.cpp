// Division into processes, start, stop and the engine stopping itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/engine_rig.h"

namespace trelvani {
namespace {

using testing::EngineRig;
using testing::ProgramWriter;

// The whole status text, prefix included, because the tests compare complete lists of status texts
// and not parts of them.
const std::string kTooManyProcesses = "[Engine] プロセスが多すぎる";

// One segment: the process sends its marker, then waits, so that it is still
// alive after its first step.
void Segment(ProgramWriter& script, char marker) {
  // No test in this file lets the clock tick, so this wait never runs out, and a process that
  // reached it still counts as live after the step.
  script.Data(std::string(1, marker)).WaitTime(100);
}

// The first segment plus `separators` segments, each after a PROCESS.
std::function<void(ProgramWriter&)> Segments(bool leadingProcess, int separators) {
  // Captures by value, since the returned function is called after the two parameters are gone.
  return [=](ProgramWriter& script) {
    if (leadingProcess) script.Process();
    Segment(script, '0');
    // The markers follow the order of the segments. With eight separators the ninth segment would
    // send '8', so its absence from "01234567" shows that the surplus segment never ran.
    for (int i = 1; i <= separators; ++i) Segment(script.Process(), static_cast<char>('0' + i));
  };
}

// The two live counts differ only where a process has no instructions: it is counted at the start
// and ends in the first step.
struct DivisionCase {
  const char* name;
  std::function<void(ProgramWriter&)> write;
  std::uint32_t liveAfterStart;
  std::vector<std::string> statusTexts;
  std::string sentByFirstStep;
  std::uint32_t liveAfterFirstStep;
};

TEST(EngineProcessTest, DividesTheListAtProcessSeparators) {
  const DivisionCase cases[] = {
      {"no PROCESS: one process from the first instruction", Segments(false, 0), 1, {}, "0", 1},
      {"a leading PROCESS makes no empty process", Segments(true, 0), 1, {}, "0", 1},
      {"first segment and seven separators", Segments(false, 7), 8, {}, "01234567", 8},
      {"first segment and eight separators", Segments(false, 8), 8, {kTooManyProcesses}, "01234567", 8},
      {"leading PROCESS and eight more", Segments(true, 8), 8, {kTooManyProcesses}, "01234567", 8},
      {"two separators in a row make an empty process",
       [](ProgramWriter& script) {
         Segment(script, 'a');
         // The empty process lies between the two PROCESS instructions: three are live after the
         // start, and two once the first step has passed over it.
         Segment(script.Process().Process(), 'c');
       },
       3,
       {},
       "ac",
       2},
      {"empty list", [](ProgramWriter&) {}, 0, {}, "", 0},
  };
  for (const DivisionCase& c : cases) {
    EngineRig rig;
    ProgramWriter script = rig.Script();
    c.write(script);
    rig.engine.EngineStart();
    // Must be read before the step, which already ends an empty process.
    EXPECT_EQ(rig.engine.Snapshot().liveCount, c.liveAfterStart) << c.name;
    EXPECT_EQ(rig.window.StatusTexts(), c.statusTexts) << c.name;
    rig.engine.EngineStep();
    EXPECT_EQ(rig.window.SentText(), c.sentByFirstStep) << c.name;
    EXPECT_EQ(rig.engine.Snapshot().liveCount, c.liveAfterFirstStep) << c.name;
  }
}

TEST(EngineProcessTest, StartNoticesComeBeforeAndAfterTheSetUpAndStopSendsOne) {
  EngineRig rig;
  ProgramWriter script = rig.Script();
  // Nine segments, one too many, so that the start also has a status text to send between its two
  // refreshes.
  Segments(false, 8)(script);
  // What the view would show on each refresh.
  std::vector<bool> runningAtRefresh;
  // Asks the engine while each notice is being handled; asking after EngineStart has returned
  // would only show the final state.
  rig.window.SetOnNotice([&](const testing::RecordedNotice& record) {
    if (record.Is<Refresh>()) runningAtRefresh.push_back(rig.engine.EngineIsRunning());
  });

  rig.engine.EngineStart();
  const std::vector<testing::RecordedNotice>& notices = rig.window.notices();
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(notices.size(), 3u);
  ASSERT_TRUE(notices[0].Is<Refresh>());
  EXPECT_EQ(std::get<Refresh>(notices[0].notice).group, UPDATE_RUN_STATE);
  EXPECT_EQ(rig.window.StatusTexts(), std::vector<std::string>{kTooManyProcesses});
  EXPECT_TRUE(notices[2].Is<Refresh>());
  EXPECT_EQ(runningAtRefresh, (std::vector<bool>{false, true}));

  rig.window.Clear();
  rig.engine.EngineStop();
  EXPECT_EQ(rig.window.CountOf<Refresh>(), 1u);
  // Together with the count above, this rules out a status text beside the refresh.
  EXPECT_EQ(rig.window.notices().size(), 1u);
  EXPECT_FALSE(rig.engine.EngineIsRunning());
}

TEST(EngineProcessTest, EngineStopsItselfAtTheEndOfTheStepInWhichTheLastProcessEnds) {
  const std::pair<const char*, std::function<void(ProgramWriter&)>> cases[] = {
      {"end of the list", [](ProgramWriter& s) { s.Data("a"); }},
      {"next PROCESS", [](ProgramWriter& s) { s.Data("a").Process().Data("b"); }},
      {"empty list", [](ProgramWriter&) {}},
  };
  for (const auto& [name, write] : cases) {
    EngineRig rig;
    ProgramWriter script = rig.Script();
    write(script);
    rig.engine.EngineStart();
    // Drops the notices of the start, so that the one refresh counted below belongs to the step.
    // This holds for the empty list too: it stops in the step, not in the start.
    rig.window.Clear();
    rig.engine.EngineStep();
    EXPECT_FALSE(rig.engine.EngineIsRunning()) << name;
    EXPECT_EQ(rig.window.CountOf<Refresh>(), 1u) << name;
    // A step on the stopped engine must not announce the stop again.
    rig.engine.EngineStep();
    EXPECT_EQ(rig.window.CountOf<Refresh>(), 1u) << name;
  }
}

TEST(EngineProcessTest, WaitingProcessKeepsTheEngineRunning) {
  EngineRig rig;
  rig.Script().WaitByte(1);
  rig.engine.EngineStart();
  rig.window.Clear();
  rig.Steps(3);
  EXPECT_TRUE(rig.engine.EngineIsRunning());
  EXPECT_EQ(rig.window.CountOf<Refresh>(), 0u);
}

TEST(EngineProcessTest, StoppedEngineExecutesNothingAndRestartBeginsAfresh) {
  EngineRig rig;
  rig.Script().Loop(0).Data("x").WaitByte(2).End();
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  ASSERT_EQ(rig.window.SentText(), "x");
  // The first of the two bytes awaited, so the process goes on waiting.
  rig.Receive("a");
  ASSERT_EQ(rig.engine.Snapshot().slots[0].state, PS_WAIT_BYTE);

  rig.engine.EngineStop();
  rig.Receive("b");  // a wait is still satisfied while stopped...
  EXPECT_EQ(rig.engine.Snapshot().slots[0].state, PS_READY);
  rig.Steps(3);  // ...but nothing runs
  EXPECT_EQ(rig.window.SentText(), "x");

  rig.engine.EngineStart();
  const ProcessSlot slot = rig.engine.Snapshot().slots[0];
  EXPECT_EQ(slot.state, PS_READY);
  // The earlier run stood past the WAIT BYTE and inside the loop; the restart drops both the place
  // and the loop.
  EXPECT_EQ(rig.engine.InstructionIndex(slot.pc), 0);
  EXPECT_EQ(slot.loopDepth, 0);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "xx");
  rig.Receive("c");  // the new wait counts from 2 again
  EXPECT_EQ(rig.engine.Snapshot().slots[0].state, PS_WAIT_BYTE);
}

TEST(EngineProcessTest, RestartKeepsSignalLevelsAndIgnoresEarlierBytes) {
  EngineRig rig;
  rig.Script().WaitData("OK").Data("d").Process().WaitSignal(SIG_EX1, kWaitForOn).Data("s");
  // Set once, before the first start: both runs must find the level without a new change.
  rig.engine.EngineSignalChanged(SIG_EX1, 1);
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "s");
  // Half of "OK", left pending for the restart to forget.
  rig.Receive("O");

  rig.engine.EngineStart();  // a restart while running
  rig.window.Clear();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "s");  // EX1 is still on
  rig.Receive("K");                       // the O came before this WAIT
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "s");
  rig.Receive("OK");
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "sd");
}

TEST(EngineProcessTest, EachStartCountsLogTextsFromZero) {
  EngineRig rig;
  // The WAIT BYTE keeps the process alive, so the second start interrupts a running engine.
  rig.Script().Log("@c").Log("@c").WaitByte(1);
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.ReceivedText(), "01");
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  // The window was not cleared, so the second run adds its own "01"; a count carried over would
  // give "0123".
  EXPECT_EQ(rig.window.ReceivedText(), "0101");
}

}  // namespace
}  // namespace trelvani
