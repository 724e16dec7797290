// Starts, stops and signal changes that arrive while a step is sending, first
// one at a time at chosen points, then at random from a second thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "support/engine_rig.h"

namespace trelvani {
namespace {

using testing::EngineRig;
using testing::ProgramWriter;
using testing::RecordedNotice;

// Acts once, when the main window handles the first sent bytes: the moment
// the step has let go of the engine to send them.
void OnFirstSent(EngineRig& rig, std::function<void()> act) {
  rig.window.SetOnNotice([&rig, act, done = false](const RecordedNotice& record) mutable {
    if (done || !record.IsRun(ByteRunKind::kSent)) return;
    done = true;
    act();
  });
}

TEST(EngineThreadsTest, StopDuringDataLetsItFinishAndRunsNothingAfter) {
  EngineRig rig;
  rig.Script().Data("ABCDEF").Data("Z").Process().Data("q");
  rig.engine.EngineStart();
  OnFirstSent(rig, [&] { rig.engine.EngineStop(); });
  rig.window.Clear();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "ABCDEF");
  EXPECT_EQ(rig.window.CountOf<Refresh>(), 1u);  // the stop's own notice
  EXPECT_FALSE(rig.engine.EngineIsRunning());
}

TEST(EngineThreadsTest, RestartDuringDataLeavesTheNewSlotsUntouched) {
  EngineRig rig;
  rig.Script().Data("ABCDEF").Data("Z").Process().Data("q");
  rig.engine.EngineStart();
  OnFirstSent(rig, [&] { rig.engine.EngineStart(); });
  rig.window.Clear();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(), "ABCDEF");  // the started DATA finishes, nothing after it runs

  const EngineState state = rig.engine.Snapshot();
  EXPECT_TRUE(state.running);
  EXPECT_EQ(state.liveCount, 2u);
  EXPECT_EQ(rig.engine.InstructionIndex(state.slots[0].pc), 0);
  EXPECT_EQ(state.slots[0].state, PS_READY);

  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(),
            "ABCDEF"
            "ABCDEFZq");
}

// Starts, stops now and then, and flips EX1 and EX2.
void ActAsUser(EngineRig& rig, int action) {
  switch (action % 4) {
    case 0:
      rig.engine.EngineStart();
      break;
    case 1:
      rig.engine.EngineSignalChanged(SIG_EX1, (action / 4) % 2);
      break;
    case 2:
      rig.engine.EngineSignalChanged(SIG_EX2, (action / 8) % 2);
      break;
    default:
      if (action % 12 == 3) rig.engine.EngineStop();
      break;
  }
  if (action % 256 == 0) rig.window.Clear();
}

// Ends the test program when the stress test has not finished in time. A
// deadlock may hold the testing thread itself, so only another thread can.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (finishedChanged_.wait_for(lock, limit, [this] { return finished_; })) return;
          std::fprintf(stderr, "stress test still running after %lld s: deadlock\n",
                       static_cast<long long>(limit.count()));
          std::abort();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    finishedChanged_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  bool finished_ = false;
  std::thread thread_;
};

// The worker plays the worker thread: ticks, a received byte and a step per
// iteration. This thread plays the user-interface thread: it handles the
// worker's messages and, after each, starts, stops or flips an EX input.
TEST(EngineThreadsTest, StressStartStopAndSignalsAgainstARunningWorker) {
  constexpr int kUserActions = 20000;
  constexpr long kWorkerIterations = 5000;
  const Watchdog watchdog(std::chrono::seconds(120));
  EngineRig rig;
  ProgramWriter script = rig.Script();
  script.Loop(0).Data("ab").WaitTime(2).WaitData("xy").Log("@c @h:@m").End();
  script.Process().Loop(0).WaitSignal(SIG_EX1, kWaitForOn).Data("1").WaitSignal(SIG_EX1, kWaitForOff).Data("0").End();
  script.Process().Loop(0).WaitByte(3).Rts(true).Rts(false).FChange().End();
  script.Process().Loop(3).Data("a longer DATA of many bytes").Loop(2).WaitSignal(SIG_EX2, kWaitForOn).End().End();
  script.Process().Loop(0).Raw(99).WaitSignal(SIG_CTS, kWaitForOff).End();
  script.Process().Loop(0).Data("x").End();

  std::atomic<bool> stopWorker{false};
  std::atomic<bool> workerDone{false};
  std::atomic<long> iterations{0};
  std::thread worker([&] {
    const std::string input = "xy..xxyy.";
    for (std::size_t i = 0; !stopWorker.load(); ++i) {
      rig.engine.EngineTimerTick();
      rig.engine.EngineReceiveByte(static_cast<std::uint8_t>(input[i % input.size()]));
      rig.engine.EngineStep();
      iterations.fetch_add(1);
    }
    workerDone.store(true);
  });

  // One action after each message the worker waited for, or after each of
  // its iterations while it sends nothing, until both have done enough.
  int action = 0;
  long seenIterations = -1;
  while (!workerDone.load()) {
    const std::size_t handled = rig.channel.DispatchPendingMessages(std::chrono::milliseconds(1));
    const long workerIterations = iterations.load();
    if (action < kUserActions && (handled > 0 || workerIterations != seenIterations)) {
      ActAsUser(rig, action++);
      seenIterations = workerIterations;
    }
    if (action >= kUserActions && workerIterations >= kWorkerIterations) stopWorker.store(true);
  }
  worker.join();

  // The engine is still sound: a fresh run on this thread does what it should.
  rig.window.Clear();
  rig.engine.EngineSignalChanged(SIG_EX1 | SIG_EX2, 0);
  rig.engine.EngineStart();
  rig.engine.EngineStep();
  EXPECT_EQ(rig.window.SentText(),
            "ab"
            "a longer DATA of many bytes"
            "xxxxx");
}

}  // namespace
}  // namespace trelvani
