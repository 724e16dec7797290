// What each instruction does: loops, waits and their release, signals, RTS,
// LOG, FCHANGE, unknown instructions, the share of each step and when the
// next step is due.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/engine_rig.h"

namespace trelvani {
namespace {

using testing::EngineRig;
using testing::ProgramWriter;

const std::string kUnknownInstruction = "[Engine] 知らない命令があった";
const std::string kLoopTooDeep = "[Engine] ループのネストが深すぎる";
const std::string kTooManyLoopExits = "[Engine] ループの脱出が多すぎる";

using Script = std::function<void(ProgramWriter&)>;

// The script is kept as a function that fills a writer, because the writer comes from a rig and
// each case gets its own rig only when it is run.
struct RunCase {
  const char* name;
  Script write;
  std::string sent;
  std::vector<std::string> statusTexts;
};

// Runs each script until the engine stops by itself and compares what it sent
// and reported.
void ExpectRuns(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    EngineRig rig;
    ProgramWriter script = rig.Script();
    c.write(script);
    rig.engine.EngineStart();
    rig.RunToEnd();
    // RunToEnd also returns when a script stays blocked in a wait, so its return alone does not
    // prove that the run ended.
    EXPECT_FALSE(rig.engine.EngineIsRunning()) << c.name;
    EXPECT_EQ(rig.window.SentText(), c.sent) << c.name;
    EXPECT_EQ(rig.window.StatusTexts(), c.statusTexts) << c.name;
  }
}

// n LOOP 1 ... END around one DATA "x", then DATA "z".
Script NestedLoops(int depth, int ends) {
  // depth and ends are captured by value, since the lambda is called after NestedLoops has
  // returned.
  return [=](ProgramWriter& script) {
    for (int i = 0; i < depth; ++i) script.Loop(1);
    script.Data("x");
    for (int i = 0; i < ends; ++i) script.End();
    script.Data("z");
  };
}

// In the nested case the outer loop runs twice around one a, three b and one c. With nine LOOPs
// the ninth is refused, eight ENDs close the eight open loops and the ninth END finds none, which
// gives one message of each kind while x and z still go out once.
TEST(EngineExecutionTest, Loops) {
  ExpectRuns({
      {"LOOP 3", [](ProgramWriter& s) { s.Loop(3).Data("a").End().Data("z"); }, "aaaz", {}},
      {"LOOP 1", [](ProgramWriter& s) { s.Loop(1).Data("a").End().Data("z"); }, "az", {}},
      {"nested loops unwind innermost first",
       [](ProgramWriter& s) { s.Loop(2).Data("a").Loop(3).Data("b").End().Data("c").End(); },
       "abbbcabbbc",
       {}},
      {"nesting of eight", NestedLoops(8, 8), "xz", {}},
      {"ninth LOOP is skipped, its END then has no loop", NestedLoops(9, 9), "xz", {kLoopTooDeep, kTooManyLoopExits}},
      {"END without LOOP", [](ProgramWriter& s) { s.End().Data("z"); }, "z", {kTooManyLoopExits}},
  });
}

TEST(EngineExecutionTest, LoopZeroRunsUntilStopped) {
  EngineRig rig;
  rig.Script().Loop(0).Data("a").End().Data("z");
  rig.engine.EngineStart();
  rig.Steps(100);
  EXPECT_TRUE(rig.engine.EngineIsRunning());
  // Each step runs ten instructions, five of them DATA, so 100 steps send 500 bytes. The first
  // step also has the LOOP itself, but it ends on a DATA and so still sends five.
  EXPECT_EQ(rig.window.SentText(), std::string(500, 'a'));
  rig.engine.EngineStop();
  rig.Steps(1);
  EXPECT_EQ(rig.window.SentText().size(), 500u);
}

// The DATA range starts at 1020 and ends at 1025, past the data area. The LOG case has no bytes at
// all, so the offset is checked even when the length is zero. The a after each refused instruction
// shows that the script goes on.
TEST(EngineExecutionTest, UnknownAndMalformedInstructionsAreReportedAndSkipped) {
  ExpectRuns({
      {"opcode above the last", [](ProgramWriter& s) { s.Raw(OP_BREAK + 1).Data("a"); }, "a", {kUnknownInstruction}},
      {"negative opcode", [](ProgramWriter& s) { s.Raw(-1).Data("a"); }, "a", {kUnknownInstruction}},
      {"reported each time it is reached",
       [](ProgramWriter& s) { s.Loop(2).Raw(200).End(); },
       "",
       {kUnknownInstruction, kUnknownInstruction}},
      {"DATA beyond the data area",
       [](ProgramWriter& s) { s.Raw(OP_DATA, 1020, 5).Data("a"); },
       "a",
       {kUnknownInstruction}},
      {"LOG beyond the data area",
       [](ProgramWriter& s) { s.Raw(OP_LOG, 1025, 0).Data("a"); },
       "a",
       {kUnknownInstruction}},
      {"WAIT DATA beyond the data area",
       [](ProgramWriter& s) { s.Raw(OP_WAIT_DATA, 0, 0xFFFFFFFF).Data("a"); },
       "a",
       {kUnknownInstruction}},
  });
}

// EXIT ends every process at once, wherever it stands, and keeps its status.
TEST(EngineExecutionTest, ExitEndsTheWholeRunWithItsStatus) {
  struct ExitCase {
    const char* name;
    Script write;
    std::string received;  // delivered after the first step
    std::string sent;
    // -1 stands for a run in which no EXIT was reached, which is also what ExitStatus gives in
    // that case.
    std::int32_t status;
  };
  // In the second case xERROR releases only the later process, which sends e and exits with 1. The
  // first process is still waiting for OK, so its EXIT 0 is not reached.
  const ExitCase cases[] = {
      {"first process, later ones never run",
       [](ProgramWriter& s) { s.Data("a").Exit(3).Data("b").Process().Data("c"); }, "", "a", 3},
      {"later process, while the first waits",
       [](ProgramWriter& s) { s.WaitData("OK").Exit(0).Process().WaitData("ERROR").Data("e").Exit(1); }, "xERROR", "e",
       1},
      {"inside an endless loop", [](ProgramWriter& s) { s.Loop(0).Data("a").Exit(255).End(); }, "", "a", 255},
      {"never reached", [](ProgramWriter& s) { s.Data("a").WaitByte(1).Exit(9); }, "", "a", -1},
  };
  for (const ExitCase& c : cases) {
    EngineRig rig;
    ProgramWriter script = rig.Script();
    c.write(script);
    rig.engine.EngineStart();
    // The waits must have begun before the bytes are delivered, because a wait does not look at
    // what came earlier.
    rig.engine.EngineStep();
    rig.Receive(c.received);
    rig.RunToEnd();
    // A negative status means that the script is left blocked, so the engine must still be running
    // then and stopped in the other cases.
    EXPECT_EQ(c.status < 0, rig.engine.EngineIsRunning()) << c.name;
    EXPECT_EQ(rig.window.SentText(), c.sent) << c.name;
    EXPECT_EQ(rig.engine.ExitStatus(), c.status) << c.name;
    const std::vector<std::string> texts = c.status < 0
                                               ? std::vector<std::string>{}
                                               : std::vector<std::string>{"[Engine] EXIT " + std::to_string(c.status)};
    EXPECT_EQ(rig.window.StatusTexts(), texts) << c.name;
  }
}

TEST(EngineExecutionTest, EachStartForgetsTheLastExitStatus) {
  EngineRig rig;
  rig.Script().Exit(4);
  rig.engine.EngineStart();
  rig.RunToEnd();
  ASSERT_EQ(rig.engine.ExitStatus(), 4);
  rig.engine.EngineStart();
  // No step has run since the second start, so it is the start itself that puts 4 back to -1.
  EXPECT_EQ(rig.engine.ExitStatus(), -1);
}

// The runner stops the worker as soon as it sees the run end, and a stop
// gives up what is still unwritten: the last step's bytes go out first.
TEST(EngineExecutionTest, TheLastStepsBytesAreLetOutBeforeTheRunIsSeenToEnd) {
  EngineRig rig;
  rig.Script().Data("AB");
  std::vector<bool> runningWhenLetOut;
  // Samples the running flag at the moment the port lets its bytes out. The single true expected
  // below means that this happened once, before the flag fell.
  rig.port.onLetOut = [&] { runningWhenLetOut.push_back(rig.engine.EngineIsRunning()); };
  rig.engine.EngineStart();
  rig.Steps(1);
  EXPECT_FALSE(rig.engine.EngineIsRunning());
  EXPECT_EQ(runningWhenLetOut, std::vector<bool>{true});
}

TEST(EngineExecutionTest, EachProcessRunsAtMostTenInstructionsPerStep) {
  EngineRig rig;
  rig.Script().Loop(0).Data("a").End().Process().Data("b").Data("c").WaitByte(1);
  rig.engine.EngineStart();
  rig.engine.EngineStep();  // LOOP, then DATA and END alternating: five DATA in ten instructions
  // The first process uses up its ten instructions before the second gets its turn, so b and c
  // follow the five a. The second then blocks in WAIT BYTE and adds nothing to the next step.
  EXPECT_EQ(rig.window.SentText(), "aaaaabc");
  rig.engine.EngineStep();  // DATA and END alternating
  EXPECT_EQ(rig.window.SentText(), "aaaaabcaaaaa");
}

// A wait that does not wait: the DATA after it goes out in the same step.
TEST(EngineExecutionTest, WaitsWithNothingToWaitForContinueAtOnce) {
  const std::pair<const char*, Script> cases[] = {
      {"WAIT TIME 0", [](ProgramWriter& s) { s.WaitTime(0); }},
      {"WAIT TIME -5", [](ProgramWriter& s) { s.WaitTime(-5); }},
      {"WAIT BYTE 0", [](ProgramWriter& s) { s.WaitByte(0); }},
      {"WAIT DATA without bytes", [](ProgramWriter& s) { s.WaitData(""); }},
  };
  for (const auto& [name, write] : cases) {
    EngineRig rig;
    ProgramWriter script = rig.Script();
    write(script);
    script.Data("x").WaitByte(1);
    rig.engine.EngineStart();
    // One step is taken with no ticks and no received bytes, so x can go out only if the wait let
    // the process straight through.
    rig.engine.EngineStep();
    EXPECT_EQ(rig.window.SentText(), "x") << name;
  }
}

TEST(EngineExecutionTest, WaitTimeContinuesWhenItsCountRunsOut) {
  EngineRig rig;
  rig.Script().WaitTime(3).Data("x").WaitByte(1);
  rig.Ticks(5);  // ticks before the wait do not count
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  // Two of the three ticks leave one, so the next step must not send x. The five ticks before the
  // start would have been more than enough had they counted.
  rig.Ticks(2);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "");
  rig.Ticks(1);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "x");
}

TEST(EngineExecutionTest, WaitByteContinuesOnTheNthByteAfterItBegan) {
  EngineRig rig;
  rig.Script().WaitByte(3).Data("x").WaitByte(1);
  rig.engine.EngineStart();
  rig.Receive("ab");  // before the wait began
  rig.engine.EngineStep();
  // c and d are the first and second byte of the wait, and e is the third. Had a and b counted, c
  // would already have released it.
  rig.Receive("cd");
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "");
  rig.Receive("e");
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "x");
}

struct WaitDataCase {
  const char* name;
  // Moves the write position before the wait begins. With a ring of 1024 bytes, 1022 filler bytes
  // leave two places, so W and X go at the end and Y and Z at the start.
  std::size_t fillerBefore;  // bytes received before the wait began
  std::string pattern;
  std::string received;    // after the wait began
  std::size_t releasedOn;  // index in `received` of the byte that completes the sequence; npos: never
};

// In ABABC the match begun at index 0 fails at index 2, and the one begun there is complete at
// index 4. The longest sequence that can be found is 1023 bytes, one less than the ring holds;
// with 1024 the wait stays blocked even after 1024 more bytes.
TEST(EngineExecutionTest, WaitDataFindsTheFirstOccurrenceAfterItBegan) {
  constexpr std::size_t kNever = std::string::npos;
  const WaitDataCase cases[] = {
      {"plain", 0, "OK", "xxOK", 3},
      {"overlapping: A A B in A A A B", 0, "AAB", "AAAB", 3},
      {"restarted partial match", 0, "ABC", "ABABC", 4},
      {"one byte", 0, "K", "xK", 1},
      {"split across the ring's end", 1022, "WXYZ", "WXYZ", 3},
      {"begun with the write position at the end", 1024, "AB", "xAB", 2},
      {"begun one before the end", 1023, "AB", "AB", 1},
      {"after several laps of the ring", 5, "XYZ", std::string(2500, '.') + "XYZ", 2502},
      {"1023 bytes can be found", 0, std::string(1022, '.') + "!", std::string(1022, '.') + "!", 1022},
      {"1024 bytes never", 5, std::string(1023, '.') + "!", std::string(1023, '.') + "!" + std::string(1024, '!'),
       kNever},
  };
  for (const WaitDataCase& c : cases) {
    EngineRig rig;
    rig.Script().WaitData(c.pattern);
    rig.Receive(std::string(c.fillerBefore, c.pattern[0]));  // even bytes that would match are not looked at
    rig.engine.EngineStart();
    rig.engine.EngineStep();
    std::size_t releasedOn = kNever;
    // Bytes are fed one at a time and the state is read after each, which ties the release to one
    // exact byte. No step is needed in between, because receiving the byte is what makes the
    // process ready.
    for (std::size_t i = 0; i < c.received.size() && releasedOn == kNever; ++i) {
      rig.engine.EngineReceiveByte(static_cast<std::uint8_t>(c.received[i]));
      if (rig.engine.Snapshot().slots[0].state == PS_READY) releasedOn = i;
    }
    EXPECT_EQ(releasedOn, c.releasedOn) << c.name;
  }
}

TEST(EngineExecutionTest, OneByteReleasesEveryProcessWaitingForIt) {
  EngineRig rig;
  ProgramWriter script = rig.Script();
  script.WaitData("OK").Data("a");
  script.Process().WaitData("K").Data("b");
  script.Process().WaitByte(2).Data("c");
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  // The K completes OK for the first process, K for the second and the second byte for the third,
  // so one byte releases all three. The next step then runs them in process order.
  rig.Receive("OK");
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "abc");
}

struct SignalCase {
  const char* name;
  std::uint8_t onBefore;  // signals switched on before the WAIT
  std::uint8_t mask;
  std::uint8_t level;  // as WAIT carries it
  bool continuesAtOnce;
};

TEST(EngineExecutionTest, WaitSignalContinuesAtOnceWhenTheSignalIsAtItsLevel) {
  const SignalCase cases[] = {
      {"CTS on, WAIT CTSON", SIG_CTS, SIG_CTS, kWaitForOn, true},
      {"CTS off, WAIT CTSON", 0, SIG_CTS, kWaitForOn, false},
      {"EX1 cleared, WAIT EX1OFF", 0, SIG_EX1, kWaitForOff, true},
      {"EX4 on, WAIT EX4OFF", SIG_EX4, SIG_EX4, kWaitForOff, false},
      {"another signal on, WAIT EX2ON", SIG_EX3, SIG_EX2, kWaitForOn, false},
      {"DSR on, WAIT DSRON", SIG_DSR, SIG_DSR, kWaitForOn, true},
      {"DSR on, WAIT DSROFF", SIG_DSR, SIG_DSR, kWaitForOff, false},
      {"DCD off, WAIT DCDON", 0, SIG_DCD, kWaitForOn, false},
      {"DCD off, WAIT DCDOFF", 0, SIG_DCD, kWaitForOff, true},
      {"RI on, WAIT RION", SIG_RI, SIG_RI, kWaitForOn, true},
      {"CTS on, WAIT RION", SIG_CTS, SIG_RI, kWaitForOn, false},
  };
  for (const SignalCase& c : cases) {
    EngineRig rig;
    rig.Script().WaitSignal(c.mask, c.level).Data("x").WaitByte(1);
    // The level is set before the start, so the cases with a signal on also need EngineStart to
    // keep the levels it finds.
    if (c.onBefore != 0) rig.engine.EngineSignalChanged(c.onBefore, 1);
    rig.engine.EngineStart();
    // Drops what was shown up to here, so that the only notice left to count below is the one for
    // the sent x.
    rig.window.Clear();
    rig.engine.EngineStep();
    EXPECT_EQ(rig.window.SentText(), c.continuesAtOnce ? "x" : "") << c.name;
    // The level is the engine's own: the wait asks nobody.
    EXPECT_EQ(rig.window.notices().size(), c.continuesAtOnce ? 1u : 0u) << c.name;
  }
}

TEST(EngineExecutionTest, SignalChangeReleasesEveryProcessWaitingForThatLevel) {
  EngineRig rig;
  ProgramWriter script = rig.Script();
  script.WaitSignal(SIG_EX1, kWaitForOn).Data("a");
  script.Process().WaitSignal(SIG_EX2, kWaitForOn).Data("b");
  script.Process().WaitSignal(SIG_EX1, kWaitForOn).Data("c");
  // EX1 is off at the start, so both waits of this process pass at once and it sends d and e in
  // the first step, while the other three block.
  script.Process().WaitSignal(SIG_EX1, kWaitForOff).Data("d").WaitSignal(SIG_EX1, kWaitForOff).Data("e");
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "de");

  // Releases the first and third process, which wait for EX1 on. The second waits for EX2 and must
  // not move.
  rig.engine.EngineSignalChanged(SIG_EX1, 1);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "deac");
  // The other processes have ended by now, yet the second is still found in slot 1: slots do not
  // move up when a process ends.
  EXPECT_EQ(rig.engine.Snapshot().slots[1].state, PS_WAIT_SIGNAL);

  rig.engine.EngineSignalChanged(SIG_EX2, 1);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "deacb");
  EXPECT_FALSE(rig.engine.EngineIsRunning());
}

// The levels are the engine's own: a wait needs nobody to answer it.
TEST(EngineExecutionTest, SignalWaitWithoutMainWindowReadsTheEnginesLevels) {
  EngineRig rig;
  rig.Script().WaitSignal(SIG_EX1, kWaitForOff).Data("x").WaitSignal(SIG_CTS, kWaitForOn).Data("y");
  // With the window detached there is nothing to show sent bytes, so this test reads them from the
  // port.
  rig.channel.DetachMainWindow();
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.engine.Snapshot().slots[0].state, PS_WAIT_SIGNAL);
  EXPECT_EQ(rig.port.WrittenBytes(), std::vector<std::uint8_t>{'x'});
  rig.engine.EngineSignalChanged(SIG_CTS, 1);  // as the worker does when the port reads CTS on
  rig.engine.EngineStep();
  EXPECT_EQ(rig.port.WrittenBytes(), (std::vector<std::uint8_t>{'x', 'y'}));
}

// The answer is a mask: those of the asked signals that are at the asked level. Once CTS is off,
// asking for CTS and EX2 at level 1 gives EX2 alone, not zero.
TEST(EngineExecutionTest, TestSignalAnswersForTheAskedLevel) {
  EngineRig rig;
  rig.engine.EngineSignalChanged(SIG_CTS | SIG_EX2, 1);
  EXPECT_EQ(rig.engine.EngineTestSignal(SIG_CTS, 1), SIG_CTS);
  EXPECT_EQ(rig.engine.EngineTestSignal(SIG_CTS, 0), 0u);
  EXPECT_EQ(rig.engine.EngineTestSignal(SIG_EX1, 0), SIG_EX1);
  rig.engine.EngineSignalChanged(SIG_CTS, 0);
  EXPECT_EQ(rig.engine.EngineTestSignal(SIG_CTS | SIG_EX2, 1), SIG_EX2);
}

// The worker reports the port's four input lines at once, whichever changed.
TEST(EngineExecutionTest, SignalsChangedSetsEachSignalOfTheMaskAndLeavesTheOthers) {
  EngineRig rig;
  rig.Script().WaitSignal(SIG_DCD, kWaitForOn).Data("d").Process().WaitSignal(SIG_DSR, kWaitForOff).Data("s");
  // The first argument says which signals are set and the second gives their levels, so DSR and
  // CTS go on while DCD and RI go off. Both processes therefore block in the first step.
  rig.engine.EngineSignalsChanged(kPortInputSignals, SIG_DSR | SIG_CTS);
  rig.engine.EngineSignalChanged(SIG_EX1, 1);
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "");
  rig.engine.EngineSignalsChanged(kPortInputSignals, SIG_DCD | SIG_EX2);  // EX2 lies outside the mask
  // DCD is on from the second report and DSR and CTS went off with it. EX1 keeps its level because
  // it lies outside the mask, and EX2 stays off for the same reason.
  EXPECT_EQ(rig.engine.EngineTestSignal(0xFF, 1), SIG_DCD | SIG_EX1);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "ds");
}

TEST(EngineExecutionTest, EverySignalChangeIsApplied) {
  EngineRig rig;
  for (std::uint8_t signal : {SIG_EX1, SIG_EX2, SIG_EX3, SIG_EX4, SIG_CTS, SIG_DSR, SIG_DCD, SIG_RI}) {
    rig.engine.EngineSignalChanged(signal, 1);
    // int makes the failure message print the signal as a number, since a std::uint8_t would be
    // streamed as a character.
    EXPECT_EQ(rig.engine.EngineTestSignal(signal, 1), signal) << int{signal};
  }
}

TEST(EngineExecutionTest, RtsDrivesThePortAndShowsItsStatusEvenWithoutAPort) {
  for (bool open : {true, false}) {
    EngineRig rig;
    rig.port.SetOpen(open);
    // The low 16 bits of 0x10000 are zero, so the third RTS switches the line off although its
    // operand is not zero.
    rig.Script().Rts(true).Rts(false).Raw(OP_RTS, 0x10000);  // only the low 16 bits count
    rig.engine.EngineStart();
    rig.window.Clear();
    rig.engine.EngineStep();
    // The calls are the same for a closed port: the engine drives the line without checking first
    // whether the port is open.
    EXPECT_EQ(rig.port.RtsCalls(), (std::vector<bool>{true, false, false})) << open;
    EXPECT_EQ(rig.window.StatusTexts(),
              (std::vector<std::string>{"[Engine] RTS ON", "[Engine] RTS OFF", "[Engine] RTS OFF"}))
        << open;
  }
}

TEST(EngineExecutionTest, DtrDrivesThePortAndShowsItsStatusEvenWithoutAPort) {
  for (bool open : {true, false}) {
    EngineRig rig;
    rig.port.SetOpen(open);
    // An operand of 2 counts as on, so DTR is not limited to 0 and 1.
    rig.Script().Dtr(true).Dtr(false).Raw(OP_DTR, 2);
    rig.engine.EngineStart();
    rig.window.Clear();
    rig.engine.EngineStep();
    EXPECT_EQ(rig.port.LineCalls(), (std::vector<std::string>{"DTR ON", "DTR OFF", "DTR ON"})) << open;
    EXPECT_EQ(rig.window.StatusTexts(),
              (std::vector<std::string>{"[Engine] DTR ON", "[Engine] DTR OFF", "[Engine] DTR ON"}))
        << open;
    // RTS calls are recorded in a list of their own, which must stay empty when only DTR is
    // driven.
    EXPECT_TRUE(rig.port.RtsCalls().empty());
  }
}

// The break is held as a timed wait. The first step sends a, switches the break on and leaves 3 ms
// to go; after 2 ms the line is still held, and the step after the third both releases it and
// sends b.
TEST(EngineExecutionTest, ABreakHoldsTheLineForItsLengthAndTheScriptGoesOnAfterIt) {
  EngineRig rig;
  rig.Script().Data("a").Break(3).Data("b");
  rig.engine.EngineStart();
  rig.window.Clear();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.port.LineCalls(), std::vector<std::string>{"BREAK ON"});
  EXPECT_EQ(rig.window.StatusTexts(), std::vector<std::string>{"[Engine] BREAK 3 MS"});
  EXPECT_EQ(rig.engine.Snapshot().slots[0].state, PS_WAIT_TIME);
  EXPECT_EQ(rig.engine.MillisecondsUntilDue(), 3);
  rig.Ticks(2);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "a");
  rig.Ticks(1);
  rig.engine.EngineStep();
  EXPECT_EQ(rig.port.LineCalls(), (std::vector<std::string>{"BREAK ON", "BREAK OFF"}));
  EXPECT_EQ(rig.window.SentText(), "ab");
  EXPECT_FALSE(rig.engine.EngineIsRunning());
}

// However the run ends while a break holds the line, the line is released
// at the next step, once.
TEST(EngineExecutionTest, ABreakLeftOnTheLineIsReleasedAtTheNextStep) {
  struct Case {
    const char* name;
    std::function<void(ProgramWriter&)> write;
    // Brings about the end of the run, or the overlap of two breaks, while the line is held.
    std::function<void(EngineRig&)> interrupt;  // after the first step
    std::vector<std::string> lineCalls;         // once every break has run out
  };
  // The restarted script runs its BREAK again, so its list ends with a second BREAK ON: that break
  // lasts 100 ms and the test lets only about 10 pass. The other cases end with the line released.
  const Case cases[] = {
      {"stopped",
       [](ProgramWriter& s) { s.Break(100).Data("x"); },
       [](EngineRig& rig) { rig.engine.EngineStop(); },
       {"BREAK ON", "BREAK OFF"}},
      {"started again",
       [](ProgramWriter& s) { s.Break(100).Data("x"); },
       [](EngineRig& rig) { rig.engine.EngineStart(); },
       {"BREAK ON", "BREAK OFF", "BREAK ON"}},
      {"ended by another process's EXIT",
       [](ProgramWriter& s) { s.Break(100).Process().WaitTime(1).Exit(0); },
       [](EngineRig& rig) { rig.Ticks(1); },
       {"BREAK ON", "BREAK OFF"}},
      {"two processes: the later break ends it",
       [](ProgramWriter& s) { s.Break(2).Data("a").Process().WaitTime(1).Break(5).Data("b"); },
       [](EngineRig& rig) {
         // The first break runs from 0 to 2 ms and the second from 1 to 6 ms. At 2 ms the first
         // process goes on and sends a, but the line stays held for the second, and no second
         // BREAK ON is issued.
         rig.Ticks(1);
         rig.engine.EngineStep();
         rig.Ticks(1);
         rig.engine.EngineStep();
         EXPECT_EQ(rig.window.SentText(), "a");
         EXPECT_EQ(rig.port.LineCalls(), std::vector<std::string>{"BREAK ON"}) << "the later break goes on";
       },
       {"BREAK ON", "BREAK OFF"}},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    ProgramWriter script = rig.Script();
    c.write(script);
    rig.engine.EngineStart();
    rig.engine.EngineStep();
    c.interrupt(rig);
    // A stopped engine must still be stepped, because this step is what releases the line and
    // EngineStop does not do it.
    rig.engine.EngineStep();
    // Ten more milliseconds pass the end of the 5 ms break but not that of a 100 ms one. The extra
    // steps would also show a second release.
    for (int i = 0; i < 10; ++i) {
      rig.Ticks(1);
      rig.engine.EngineStep();
    }
    EXPECT_EQ(rig.port.LineCalls(), c.lineCalls) << c.name;
  }
}

TEST(EngineExecutionTest, AStopWakesTheWorkerOnlyWhenABreakIsToBeReleased) {
  EngineRig rig;
  int wakes = 0;
  rig.engine.SetWorkArrivedHook([&wakes] { ++wakes; });
  rig.Script().Break(100);
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  // Forgets the wakes counted while starting and stepping, so that only those caused by EngineStop
  // are compared.
  wakes = 0;
  rig.engine.EngineStop();
  EXPECT_EQ(wakes, 1);
  // This step releases the line, so the second stop has nothing left to hand to the worker and the
  // count stays at 1.
  rig.engine.EngineStep();
  rig.engine.EngineStop();
  EXPECT_EQ(wakes, 1) << "released already";
}

TEST(EngineExecutionTest, DataBytesAreShownOnlyWhenThePortTookThem) {
  for (bool open : {true, false}) {
    EngineRig rig;
    rig.port.SetOpen(open);
    rig.Script().Data("\x01\xff").Data("");
    rig.engine.EngineStart();
    rig.engine.EngineStep();
    // The port double records the attempt even when closed, so only the window's text tells the
    // two runs apart.
    EXPECT_EQ(rig.port.WrittenBytes(), (std::vector<std::uint8_t>{0x01, 0xff})) << open;
    EXPECT_EQ(rig.window.SentText(), open ? "\x01\xff" : "") << open;
  }
}

TEST(EngineExecutionTest, FChangeAsksForTheNextLogFile) {
  EngineRig rig;
  rig.Script().FChange().FChange();
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  // Two FCHANGE in one step must give two notices; they are not merged into one.
  EXPECT_EQ(rig.window.CountOf<LogFileChange>(), 2u);
}

TEST(EngineExecutionTest, LogTextIsRecordedAsReceivedButNeverSeenByWaits) {
  EngineRig rig;
  rig.clock.Set(LocalTime{2024, 12, 1, 13, 5, 9});
  ProgramWriter script = rig.Script();
  // This process is already waiting when the second one logs. If LOG text counted as received
  // bytes, the first character would release it.
  script.WaitByte(1).Data("w");
  script.Process().Log("0123456789").Log("").Log("@x").Log("@h:@m @c@c").Log("@c");
  rig.engine.EngineStart();
  rig.window.Clear();
  rig.engine.EngineStep();
  // Five LOGs give three runs: the empty text and the @x, which expands to nothing, leave no
  // notice. Each @c gives the next number from 0, and the count carries over from one LOG to the
  // next, so the last one yields 2.
  ASSERT_EQ(rig.window.CountOfRuns(ByteRunKind::kLogText), 3u);  // empty results send nothing
  EXPECT_EQ(rig.window.notices()[0].bytes.size(), 10u);
  EXPECT_EQ(rig.window.ReceivedText(),
            "0123456789"
            "13:05 01"
            "2");
  // The hour and the minute come from one reading of the clock, so they cannot fall on either side
  // of a change of minute. The LOGs without a time do not read it.
  EXPECT_EQ(rig.clock.reads(), 1);
  EXPECT_EQ(rig.engine.Snapshot().slots[0].state, PS_WAIT_BYTE);
}

TEST(EngineExecutionTest, MillisecondsUntilDueAndWaitsOnPortLines) {
  struct Case {
    const char* name;
    std::function<void(ProgramWriter&)> write;
    // 0 means that a process can run now, a positive value is the shortest timed wait, and -1
    // means that no process is waiting for time.
    std::int32_t due;
    // True for waits on lines of the port such as CTS and RI, but not for EX1, whose changes are
    // reported to the engine by a call. It is independent of due: a CTS wait beside WAIT TIME 500
    // gives 500 and true.
    bool waitsForPortInputs;
  };
  const Case cases[] = {
      {"ready", [](ProgramWriter& s) { s.Loop(0).Data("a").End(); }, 0, false},
      {"shortest WAIT TIME", [](ProgramWriter& s) { s.WaitTime(500).Process().WaitTime(20); }, 20, false},
      {"CTS beside a WAIT TIME", [](ProgramWriter& s) { s.WaitTime(500).Process().WaitSignal(SIG_CTS, kWaitForOn); },
       500, true},
      {"RI beside data", [](ProgramWriter& s) { s.WaitSignal(SIG_RI, kWaitForOn).Process().WaitData("x"); }, -1, true},
      {"a BREAK's length", [](ProgramWriter& s) { s.Break(40).Process().WaitTime(500); }, 40, false},
      {"EX and data are signalled", [](ProgramWriter& s) { s.WaitSignal(SIG_EX1, kWaitForOn).Process().WaitData("x"); },
       -1, false},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    ProgramWriter script = rig.Script();
    c.write(script);
    // The script is already written here, but before the start it counts for nothing: no time is
    // due and no line is waited for.
    EXPECT_EQ(rig.engine.MillisecondsUntilDue(), -1) << c.name << " (stopped)";
    EXPECT_FALSE(rig.engine.WaitsForPortInputs()) << c.name << " (stopped)";
    rig.engine.EngineStart();
    // The waits begin only when a step reaches them. The endless loop has no wait, so after its
    // share of instructions it is still ready and due stays 0.
    rig.Steps(1);
    EXPECT_EQ(rig.engine.MillisecondsUntilDue(), c.due) << c.name;
    EXPECT_EQ(rig.engine.WaitsForPortInputs(), c.waitsForPortInputs) << c.name;
  }
}

}  // namespace
}  // namespace trelvani
