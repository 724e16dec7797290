// The script engine: runs a compiled instruction list as up to eight
// processes against the port, the receive ring, a millisecond timer and the
// signal inputs (the port's CTS, DSR, DCD and RI, and EX1 to EX4).
//
// Threads. The user-interface thread starts and stops the engine and reports
// the EX levels; the worker thread steps it, ticks its timer, feeds it the
// received bytes and reports the input lines the port reads; a step sends
// notices to the user-interface thread (sent bytes, LOG texts, status texts,
// log file changes) and may wait for them. The serialisation:
//
// - One mutex guards the whole state: slots, ring, run flag, LOG counter, the
//   executed copy of the program and the start counter.
// - Nobody holds the mutex while sending through the channel or calling the
//   port. The user-interface thread may then take it at any time, and it is
//   never held for longer than some instructions' bookkeeping, so it cannot
//   wait for the worker while the worker waits for it.
// - An instruction first updates its own slot under the mutex (next
//   instruction, wait state, loop stack), then releases the mutex for its
//   sends. Nothing of the instruction is left to write afterwards.
// - EngineStart counts the starts. After each send the step compares the
//   count: when a start happened meanwhile the step ends at once, so the old
//   run writes nothing into the new slots; the new run begins at the next
//   step. A stop only clears the run flag: the current instruction finishes
//   (a DATA sends all its bytes, copied out before the first send because a
//   start replaces the program) and the step runs nothing after it.
// - The signal levels are the engine's own state, written by
//   EngineSignalChanged and read by WAIT under the mutex: a level never takes
//   a trip through the user-interface thread. They are atomic as well, so
//   that EngineTestSignal reads them on any thread without the mutex.
// - A BREAK holds the line for its length as a WAIT TIME would, then runs
//   again to release it. A break that a stop, a start or an EXIT left on the
//   line is released by the worker at the next step's edge: the
//   user-interface thread never calls the port.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channel.h"
#include "compiler/program.h"
#include "engine/engine_port.h"
#include "engine/log_text.h"
#include "engine/receive_ring.h"
#include "engine/transfer_job.h"
#include "engine/transfer_step.h"

namespace trelvani {

inline constexpr std::size_t kMaxProcesses = 8;
inline constexpr std::int32_t kMaxLoopDepth = 8;
// A step runs at most this many instructions per process, so a process that
// never waits still leaves the others, the port poll and the timer their turn.
inline constexpr int kInstructionsPerStep = 10;

enum ProcessState : std::int32_t {
  PS_IDLE = 0,         // slot free, or the process has ended
  PS_READY = 1,        // executes instructions at each step
  PS_WAIT_TIME = 2,    // until waitTimeCount runs out (also while a BREAK holds the line)
  PS_WAIT_DATA = 3,    // until its byte sequence has been received
  PS_WAIT_BYTE = 4,    // until waitByteCount bytes have been received
  PS_WAIT_SIGNAL = 5,  // until a port input line or an EX input is at the awaited level
  PS_EXPECT = 6,       // in an EXPECT block, until one of its cases arrives or waitTimeCount runs out
  PS_TRANSFER = 7,     // its file transfer owns the port, until the transfer ends
  PS_WAIT_PORT = 8,    // a send, a BREAK or a transfer waits for another process's transfer to end
};

// The status text (after "[Engine] ") of an EXPECT block without TIMEOUT
// whose limit ran out: the EXPECT's script line, counted from 0 as the
// compiler's messages count it, and its limit in milliseconds.
std::string ExpectTimedOutText(std::uint32_t line, std::int32_t milliseconds);
// True for a whole status text ("[Engine] …") that ExpectTimedOutText made.
bool IsExpectTimedOutStatus(std::string_view status);

// The engine's messages, shown as "[Engine] " and the text of the table.
enum EngineResult : int {
  ENGINE_OK = 0,
  ENGINE_UNKNOWN_INSTRUCTION = -1,  // also an instruction whose bytes lie outside the data area
  ENGINE_TOO_MANY_PROCESSES = -2,
  ENGINE_LOOP_TOO_DEEP = -3,
  ENGINE_TOO_MANY_LOOP_EXITS = -4,
};

struct LoopEntry {
  const Instruction* loopInstruction = nullptr;  // the LOOP that opened it; END goes on after it
  std::uint32_t remaining = 0;                   // passes still to run; 0 runs for ever
};

struct ProcessSlot {
  const Instruction* pc = nullptr;  // the next instruction; null for an idle slot
  ProcessState state = PS_IDLE;
  std::int32_t loopDepth = 0;  // entries in use on loopStack, innermost last
  std::array<LoopEntry, kMaxLoopDepth> loopStack{};
  std::int32_t waitTimeCount = 0;   // milliseconds still to wait
  RingPosition waitDataPos = 0;     // where the WAIT DATA search goes on
  std::uint32_t waitByteCount = 0;  // bytes still to receive
  bool breakHeld = false;           // its BREAK holds the line; run again, the BREAK releases it
  // In an EXPECT block (PS_EXPECT): its cases in script order, and the bytes
  // received since it began, counted up to the ring's size.
  std::array<const Instruction*, kMaxExpectCases> cases{};
  std::uint32_t caseCount = 0;
  std::bitset<256> caseEnds;  // the bytes that can complete one of them: most bytes need no case tested
  std::uint32_t expectReceived = 0;
  bool expectTimedOut = false;  // its limit ran out; run again, the EXPECT goes on to TIMEOUT or past END
  // The bytes that arrived after its transfer's last exchange, before the
  // process went on: a WAIT DATA right after the transfer looks at them too.
  std::uint32_t unreadAfterTransfer = 0;
};

struct EngineState {
  std::int32_t running = 0;      // nonzero while instructions are executed
  std::uint32_t liveCount = 0;   // processes of the last start that have not ended
  std::int32_t exitStatus = -1;  // the status of the EXIT that ended the last run, or -1
  bool transferFailed = false;   // a failed file transfer ended the last run
  std::array<ProcessSlot, kMaxProcesses> slots{};
};

class Engine {
 public:
  // `program` is where the compiler writes; each start runs a copy of it.
  // Everything passed in must outlive the engine.
  Engine(const CompiledProgram& program, MainWindowChannel& channel, EnginePort& port, const Clock& clock);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Abandons a transfer still running (AbandonTransfer).
  ~Engine();

  // --- User-interface thread (the thread that compiles into `program`).

  // Starts the script from its beginning, also while it runs: copies the
  // compiled program, divides it into processes at its PROCESS separators,
  // resets the LOG counter and sets the engine running. Sends a Refresh
  // before and after; with more than eight processes it shows
  // "プロセスが多すぎる" and runs the first eight. The receive ring and the
  // signal levels are kept.
  void EngineStart();
  // Stops executing; an instruction in progress on the worker finishes.
  // Slots keep their contents until the next start. Sends a Refresh. A file
  // transfer in progress is cancelled: the worker goes on serving it while it
  // tells the peer (CAN CAN), then ends it (TransferActive). A start does the
  // same to a transfer of the run it replaces.
  void EngineStop();
  // Any thread: true while the engine executes instructions.
  bool EngineIsRunning() const;

  // Any thread: records that the signal `mask` is now on (`level` nonzero)
  // or off, then re-tests every process waiting for a signal, in slot order,
  // releasing those whose signal is at their level, and calls the
  // work-arrived hook. Every change counts, whatever EX inputs the script
  // declares. The user-interface thread calls it for the EX toggles.
  void EngineSignalChanged(std::uint32_t mask, std::uint32_t level);
  // Any thread: EngineSignalChanged for several signals at once: each signal
  // of `mask` is now on when its bit in `levels` is set, else off. The worker
  // calls it with the port's input lines (kPortInputSignals) as it reads them.
  void EngineSignalsChanged(std::uint32_t mask, std::uint32_t levels);
  // Nonzero when the signal `mask` is on (`level` nonzero) or off (`level`
  // 0): mask AND the signal state, or mask AND NOT the signal state. Any thread.
  std::uint32_t EngineTestSignal(std::uint32_t mask, std::uint32_t level) const;
  // Called, without the lock, after a start and after a signal change, so
  // that a worker waiting for something to do steps the engine at once. Set
  // it before the engine is shared between threads.
  void SetWorkArrivedHook(std::function<void()> hook);
  // Any thread: true while a file transfer runs or, cancelled, still ends.
  bool TransferActive() const;
  // Starts `step` as a file transfer that belongs to no process (the
  // desktop's own menu), unless the engine runs or a transfer is active:
  // false then, and nothing starts. The worker serves it as a script's, with
  // the same status texts; a start, a stop or an EXIT leaves it running, and
  // a script's sends wait for it to end. Only CancelTransfer cancels it.
  bool StartLooseTransfer(const TransferStep& step);
  // Any thread: cancels the transfer in progress, if any: the worker tells
  // the peer (CAN CAN) and ends it. A script's transfer so cancelled has
  // failed and ends its run.
  void CancelTransfer();
  // Any thread: the last progress of the transfer in progress (all zero
  // before its first), or nothing when no transfer is active.
  std::optional<TransferProgress> TransferProgressNow() const;
  // Once the worker has stopped: a transfer still running ends at once
  // without telling the peer, and is waited for; it calls the work-arrived
  // hook no more.
  void AbandonTransfer();

  // --- Worker thread.

  // One step: every ready process, in slot order, executes up to ten
  // instructions; a process that starts waiting or ends stops at once. When no
  // process is left the engine stops and sends a Refresh. While stopped it
  // only serves a transfer that is ending.
  //
  // A file transfer runs on a thread of its own (TransferJob), its process
  // in PS_TRANSFER: each step first sends what the transfer wrote, shows its
  // progress, and once it has ended shows its outcome and moves its process
  // on, or, when it failed, ends every process of the run (ExitStatus stays
  // -1; Snapshot().transferFailed tells). While it runs, other processes'
  // DATA, BREAK and transfers wait (PS_WAIT_PORT) and run when it ends.
  void EngineStep();
  // One millisecond: runs the WAIT TIME and EXPECT counts down (also while
  // stopped), and is a millisecond of a transfer's clock.
  void EngineTimerTick();
  // Stores a received byte in the ring and advances the WAIT DATA searches and
  // WAIT BYTE counts (also while stopped), one byte at a time: the plain
  // model the chunked EngineReceiveBytes must agree with. A transfer that
  // runs gets every byte too.
  void EngineReceiveByte(std::uint8_t byte);
  // EngineReceiveByte for each of `count` bytes in order, under one lock,
  // stopping after the first byte that releases a waiting process, so that
  // the caller can step the engine before it delivers the next byte. Returns
  // how many bytes were taken (at least 1 when `count` is not 0).
  std::size_t EngineReceiveBytes(const std::uint8_t* bytes, std::size_t count);
  // How soon the engine needs its next step: 0 when a process is ready, the
  // shortest WAIT TIME (or BREAK, or EXPECT limit, or a transfer's read) left
  // in milliseconds, or -1 when nothing is due until a byte, a signal or a
  // start arrives. While the engine is stopped only a transfer that is
  // ending counts.
  std::int32_t MillisecondsUntilDue() const;
  // True while a process waits for a port input line (CTS, DSR, DCD, RI):
  // a port that cannot tell a change of its lines must be looked at often.
  bool WaitsForPortInputs() const;

  // --- Any thread, for tests and displays.

  EngineState Snapshot() const;
  // Index in the program of a slot's pc from Snapshot(), or -1 for none.
  std::ptrdiff_t InstructionIndex(const Instruction* pc) const;
  std::uint32_t logCounter() const;
  // The status of the EXIT that ended the last run (0 to 255), or -1 when
  // the run has not ended that way. Reset by each start.
  std::int32_t ExitStatus() const;

 private:
  using Lock = std::unique_lock<std::mutex>;
  using Generation = std::uint64_t;

  // BytesUntilRelease: no byte of the chunk releases the slot.
  static constexpr std::size_t kNoRelease = SIZE_MAX;

  static void MoveToNextInstruction(ProcessSlot& slot);

  // Under the lock.
  EngineResult EngineSetupProcesses();
  void CreateProcess(const Instruction* start);
  void EndProcess(ProcessSlot& slot);
  void ContinueWaitData(ProcessSlot& slot);
  // Stores the byte and advances the waits; true when it released a process.
  bool ReceiveLocked(std::uint8_t byte);
  // Advances a WAIT DATA or WAIT BYTE by the byte just stored; true when
  // that released the process.
  bool AdvanceWait(ProcessSlot& slot);
  // The byte-by-byte reception of EngineReceiveBytes: stores each byte and
  // advances the `waiting` slots, stopping after the first byte that releases
  // one. Returns the bytes taken.
  std::size_t ReceiveEachByte(std::span<ProcessSlot* const> waiting, const std::uint8_t* bytes, std::size_t count);
  // The whole-chunk reception: the same result found by searching the chunk.
  // Every slot in `waiting` must pass !NeedsEachByte.
  std::size_t ReceiveChunk(std::span<ProcessSlot* const> waiting, const std::uint8_t* bytes, std::size_t count);
  // True for a waiting slot that the whole-chunk reception cannot follow.
  bool NeedsEachByte(const ProcessSlot& slot) const;
  // How many of bytes[0, limit) are taken up to and including the byte that
  // releases the waiting `slot`, or kNoRelease.
  std::size_t BytesUntilRelease(const ProcessSlot& slot, const std::uint8_t* bytes, std::size_t limit) const;
  // BytesUntilRelease for a WAIT DATA shorter than the ring.
  std::size_t BytesUntilSequence(const ProcessSlot& slot, const std::uint8_t* bytes, std::size_t limit) const;
  // Leaves the waiting `slot` as `taken` more bytes, received one by one,
  // would; `released` when the last of them releases it. Called before the
  // bytes are stored.
  void AdvanceWaitOver(ProcessSlot& slot, std::size_t taken, bool released);
  // Executes the instruction at slot.pc. False when a start replaced the run
  // while the instruction was sending: the step must end without touching any
  // slot.
  bool ExecuteInstruction(Lock& lock, ProcessSlot& slot, Generation generation);
  bool ExecuteData(Lock& lock, ProcessSlot& slot, Generation generation);
  bool ExecuteLoop(Lock& lock, ProcessSlot& slot, Generation generation);
  bool ExecuteEnd(Lock& lock, ProcessSlot& slot, Generation generation);
  // The first run starts the wait (or times out at once for a limit of 0);
  // the run after the limit ran out goes on to TIMEOUT's lines or past END.
  bool ExecuteExpect(Lock& lock, ProcessSlot& slot, Generation generation);
  // The parts of the block an EXPECT opens; false when its links or its
  // cases' bytes are not those of a compiled block.
  struct BlockShape;
  bool ReadBlock(const Instruction& expect, BlockShape& shape) const;
  // A CASE or TIMEOUT reached from the lines before it: the block is done.
  bool LeaveBlock(Lock& lock, ProcessSlot& slot, Generation generation);
  // Where the block instruction `from` links to, when that is a later CASE,
  // TIMEOUT or END_EXPECT; else null.
  const Instruction* BlockLink(const Instruction& from) const;
  // True when the CASE's pattern is the last bytes received.
  bool CaseEndsHere(const Instruction& entry) const;
  // Advances an EXPECT by the byte just stored: the first case it completes
  // wins, in script order.
  void AdvanceExpect(ProcessSlot& slot);
  void ExecuteWaitSignal(ProcessSlot& slot);
  // True when the signal a WAIT on a signal names is at the level it waits for.
  bool SignalAtWaitedLevel(const Instruction& wait) const;
  bool ExecuteLog(Lock& lock, ProcessSlot& slot, Generation generation);
  // Starts the transfer, or waits while another owns the port.
  bool ExecuteTransfer(Lock& lock, ProcessSlot& slot, Generation generation);
  // True, after setting the slot waiting, while a transfer owns the port.
  bool WaitWhileTransferRuns(ProcessSlot& slot);
  // Sends what the transfer wrote, shows its progress, and ends it once it
  // has ended. False when a start replaced the run meanwhile.
  bool ServeTransfer(Lock& lock, Generation generation);
  bool EndTransfer(Lock& lock, Generation generation);
  // A start or a stop: a script's transfer is cancelled and belongs to no
  // process; one that belonged to none goes on.
  void CutTransferLoose();
  // Starts the job of `transferStep_`, the port's owner from now on.
  void StartTransferJob();
  void FeedTransfer(const std::uint8_t* bytes, std::size_t count);
  // The first run holds the line in the break state and waits its length;
  // the second releases it, unless another process still holds a break.
  bool ExecuteBreak(Lock& lock, ProcessSlot& slot, Generation generation);
  bool AnySlotHoldsBreak() const;
  // Worker, at a step's edges: releases a break no running process holds.
  void ReleaseAbandonedBreak(Lock& lock);
  // Ends every process of the run, as reaching the end of each would, and
  // keeps the status for ExitStatus.
  bool ExecuteExit(Lock& lock, Generation generation, std::uint32_t status);
  // Moves on to the next instruction, then reports `code`.
  bool SkipAndReport(Lock& lock, ProcessSlot& slot, Generation generation, EngineResult code);
  // Runs `send` without the lock; true when no start happened meanwhile.
  template <typename Send>
  bool SendUnlocked(Lock& lock, Generation generation, Send send);
  // SendUnlocked for an instruction that shows something other than sent
  // bytes: the bytes the port gathered go out first (EnginePort::LetOut).
  // Worker only, inside a step.
  template <typename Show>
  bool ShowUnlocked(Lock& lock, Generation generation, Show show);

  // Without the lock (they send).
  EngineResult EngineReportError(EngineResult code);
  void EngineSetRts(std::uint32_t flag);
  void EngineSetDtr(bool on);

  const CompiledProgram& source_;
  MainWindowChannel& channel_;
  EnginePort& port_;

  mutable std::mutex mutex_;
  EngineState state_;
  CompiledProgram program_;  // the copy the current run executes
  Generation generation_ = 0;
  ReceiveRing ring_;
  LogTextExpander logText_;
  bool lineInBreak_ = false;  // the port holds a break the engine asked for
  std::atomic<std::uint32_t> signalState_{0};
  std::function<void()> workArrived_;

  // The engine's milliseconds, counted by the timer ticks: a transfer's
  // clock. The local time is the program's.
  class TickClock final : public Clock {
   public:
    explicit TickClock(const Clock& wall) : wall_(wall) {}
    std::uint64_t NowMs() const override { return ms.load(); }
    LocalTime LocalNow() const override { return wall_.LocalNow(); }
    std::atomic<std::uint64_t> ms{0};

   private:
    const Clock& wall_;
  };
  TickClock ticks_;
  std::unique_ptr<TransferJob> transfer_;          // the transfer that owns the port; only the worker ends it
  TransferStep transferStep_;                      // what it is
  ProcessSlot* transferOwner_ = nullptr;           // its process, until a start or a stop cuts it loose
  std::optional<TransferProgress> transferShown_;  // its last progress, while it is active
  std::vector<std::uint8_t> transferOutgoing_;     // worker only
};

template <typename Send>
bool Engine::SendUnlocked(Lock& lock, Generation generation, Send send) {
  lock.unlock();
  send();
  lock.lock();
  return generation_ == generation;
}

template <typename Show>
bool Engine::ShowUnlocked(Lock& lock, Generation generation, Show show) {
  return SendUnlocked(lock, generation, [this, &show] {
    port_.LetOut();
    show();
  });
}

}  // namespace trelvani
