#include "engine/engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "channel/notifications.h"
#include "channel/status_texts.h"
#include "engine/chunk_search.h"

namespace trelvani {
namespace {

struct EngineMessage {
  EngineResult code;
  std::string_view text;
};

constexpr EngineMessage kEngineMessages[] = {
    {ENGINE_OK, "正常"},
    {ENGINE_UNKNOWN_INSTRUCTION, "知らない命令があった"},
    {ENGINE_TOO_MANY_PROCESSES, "プロセスが多すぎる"},
    {ENGINE_LOOP_TOO_DEEP, "ループのネストが深すぎる"},
    {ENGINE_TOO_MANY_LOOP_EXITS, "ループの脱出が多すぎる"},
};

std::string_view EngineMessageText(EngineResult code) {
  for (const EngineMessage& message : kEngineMessages) {
    if (message.code == code) return message.text;
  }
  return {};
}

bool CarriesBytes(std::int32_t opcode) {
  return opcode == OP_DATA || opcode == OP_WAIT_DATA || opcode == OP_LOG || IsTransferOpcode(opcode);
}

// A compiled program always keeps an instruction's bytes inside the data
// area; anything else is refused rather than read out of bounds.
bool BytesInDataArea(const Instruction& instruction) {
  return instruction.operand <= kDataAreaSize && instruction.length <= kDataAreaSize - instruction.operand;
}

// WAIT carries 0 for on and 1 for off; any other level counts as on.
std::uint32_t TestedLevel(std::uint8_t waitLevel) {
  return waitLevel == kWaitForOff ? 0 : 1;
}

// The ring position `n` bytes after `from`, the end position counting as 0.
RingPosition RingOffset(RingPosition from, std::size_t n) {
  return static_cast<RingPosition>((from % kReceiveRingSize + n) % kReceiveRingSize);
}

// A WAIT DATA whose sequence is as long as the ring or longer.
bool FillsRing(const ProcessSlot& slot) {
  return slot.pc->length >= kReceiveRingSize;
}

bool IsAnyByte(const std::uint8_t* wildcards, std::size_t i) {
  return ((wildcards[i / 8] >> (i % 8)) & 1u) != 0;
}

// The bytes that can be the last of one of the cases: every byte when a
// case ends with ??.
std::bitset<256> CaseEnds(const CompiledProgram& program, const Instruction* const* cases, std::size_t count) {
  std::bitset<256> ends;
  for (std::size_t c = 0; c < count; ++c) {
    const std::size_t length = CasePatternLengthOf(cases[c]->operand);
    const std::uint8_t* pattern = program.data.data() + CaseDataOf(cases[c]->operand);
    if (IsAnyByte(pattern + length, length - 1)) {
      ends.set();
    } else {
      ends.set(pattern[length - 1]);
    }
  }
  return ends;
}

constexpr std::string_view kExpectTimedOutEnd = " MS 以内にどのCASEも来なかった";
constexpr std::string_view kEngineStatusStart = "[Engine] ";

}  // namespace

std::string ExpectTimedOutText(std::uint32_t line, std::int32_t milliseconds) {
  return std::to_string(line) + ": EXPECT " + std::to_string(milliseconds) + std::string(kExpectTimedOutEnd);
}

bool IsExpectTimedOutStatus(std::string_view status) {
  return status.starts_with(kEngineStatusStart) && status.ends_with(kExpectTimedOutEnd) &&
         status.find(": EXPECT ") != std::string_view::npos;
}

struct Engine::BlockShape {
  std::array<const Instruction*, kMaxExpectCases> cases{};
  std::uint32_t caseCount = 0;
  const Instruction* timeout = nullptr;
  const Instruction* end = nullptr;
};

Engine::Engine(const CompiledProgram& program, MainWindowChannel& channel, EnginePort& port, const Clock& clock)
    : source_(program), channel_(channel), port_(port), logText_(clock), ticks_(clock) {}

void Engine::MoveToNextInstruction(ProcessSlot& slot) {
  ++slot.pc;
  slot.state = PS_READY;
}

Engine::~Engine() {
  AbandonTransfer();
}

// --- Start and stop

void Engine::EngineStart() {
  NotifyRunStateChanged(channel_);
  EngineResult setup = ENGINE_OK;
  {
    Lock lock(mutex_);
    ++generation_;
    // A private copy: compiling while the script runs cannot change what it
    // executes. The end marker is kept so that no process runs off the list.
    program_ = source_;
    program_.instructions.back() = Instruction{OP_END_OF_CODE, 0, 0};
    CutTransferLoose();
    setup = EngineSetupProcesses();
    logText_.ResetCounter();
    state_.running = 1;
  }
  if (setup != ENGINE_OK) EngineReportError(setup);
  NotifyRunStateChanged(channel_);
  if (workArrived_) workArrived_();
}

void Engine::EngineStop() {
  bool workLeft = false;
  {
    Lock lock(mutex_);
    state_.running = 0;
    workLeft = lineInBreak_ || transfer_ != nullptr;
    CutTransferLoose();
  }
  NotifyRunStateChanged(channel_);
  // The worker releases the break, or serves the transfer's cancel, at its
  // next step: now, not at its next turn.
  if (workLeft && workArrived_) workArrived_();
}

bool Engine::EngineIsRunning() const {
  Lock lock(mutex_);
  return state_.running != 0;
}

EngineResult Engine::EngineSetupProcesses() {
  state_.slots.fill(ProcessSlot{});
  state_.liveCount = 0;
  state_.exitStatus = -1;
  state_.transferFailed = false;
  const Instruction* list = program_.GetInstructionList();
  if (list[0].opcode == OP_END_OF_CODE) return ENGINE_OK;
  // A leading PROCESS does not make an empty first process.
  CreateProcess(list[0].opcode == OP_PROCESS ? &list[1] : &list[0]);
  for (std::size_t i = 1; i < kMaxInstructions; ++i) {
    if (list[i].opcode == OP_END_OF_CODE) return ENGINE_OK;
    if (list[i].opcode != OP_PROCESS) continue;
    if (state_.liveCount >= kMaxProcesses) return ENGINE_TOO_MANY_PROCESSES;
    CreateProcess(&list[i + 1]);
  }
  return ENGINE_OK;
}

void Engine::CreateProcess(const Instruction* start) {
  ProcessSlot& slot = state_.slots[state_.liveCount++];
  slot.pc = start;
  slot.state = PS_READY;
}

void Engine::EndProcess(ProcessSlot& slot) {
  slot.pc = nullptr;
  slot.state = PS_IDLE;
  --state_.liveCount;
}

EngineResult Engine::EngineReportError(EngineResult code) {
  ReportEngineStatus(channel_, EngineMessageText(code));
  return code;
}

// --- The step

void Engine::EngineStep() {
  Lock lock(mutex_);
  ReleaseAbandonedBreak(lock);
  const Generation generation = generation_;
  if (!ServeTransfer(lock, generation) || state_.running == 0) return;
  for (ProcessSlot& slot : state_.slots) {
    for (int executed = 0; executed < kInstructionsPerStep && slot.state == PS_READY && state_.running != 0;
         ++executed) {
      if (!ExecuteInstruction(lock, slot, generation)) return;
    }
  }
  if (state_.running != 0 && state_.liveCount == 0) {
    // What the last step sent goes out before anyone can see the run ended:
    // the runner stops the worker then, and a stop gives up unwritten bytes.
    if (!SendUnlocked(lock, generation, [this] { port_.LetOut(); }) || state_.running == 0) return;
    state_.running = 0;
    ReleaseAbandonedBreak(lock);
    lock.unlock();
    NotifyRunStateChanged(channel_);
  }
}

bool Engine::SkipAndReport(Lock& lock, ProcessSlot& slot, Generation generation, EngineResult code) {
  MoveToNextInstruction(slot);
  return ShowUnlocked(lock, generation, [this, code] { EngineReportError(code); });
}

bool Engine::ExecuteInstruction(Lock& lock, ProcessSlot& slot, Generation generation) {
  const Instruction& instruction = *slot.pc;
  const std::uint32_t unreadAfterTransfer = std::exchange(slot.unreadAfterTransfer, 0);
  if (CarriesBytes(instruction.opcode) && !BytesInDataArea(instruction)) {
    return SkipAndReport(lock, slot, generation, ENGINE_UNKNOWN_INSTRUCTION);
  }
  switch (instruction.opcode) {
    case OP_END_OF_CODE:
    case OP_PROCESS:  // the start of the next process ends this one
      EndProcess(slot);
      return true;
    case OP_DATA:
      return ExecuteData(lock, slot, generation);
    case OP_LOOP:
      return ExecuteLoop(lock, slot, generation);
    case OP_END:
      return ExecuteEnd(lock, slot, generation);
    case OP_WAIT_TIME:
      if (static_cast<std::int32_t>(instruction.operand) > 0) {
        slot.waitTimeCount = static_cast<std::int32_t>(instruction.operand);
        slot.state = PS_WAIT_TIME;
      } else {
        MoveToNextInstruction(slot);
      }
      return true;
    case OP_WAIT_DATA:  // only bytes that arrive from now on count, and those a transfer just before left
      if (instruction.length > 0) {
        slot.waitDataPos = ring_.WritePosition();
        slot.state = PS_WAIT_DATA;
        if (unreadAfterTransfer > 0 && !FillsRing(slot)) {
          slot.waitDataPos = RingOffset(ring_.WritePosition(), kReceiveRingSize - unreadAfterTransfer);
          ContinueWaitData(slot);
        }
      } else {
        MoveToNextInstruction(slot);
      }
      return true;
    case OP_WAIT_BYTE:
      if (instruction.operand > 0) {
        slot.waitByteCount = instruction.operand;
        slot.state = PS_WAIT_BYTE;
      } else {
        MoveToNextInstruction(slot);
      }
      return true;
    case OP_WAIT_SIGNAL:
      ExecuteWaitSignal(slot);
      return true;
    case OP_LOG:
      return ExecuteLog(lock, slot, generation);
    case OP_RTS: {
      const std::uint32_t flag = instruction.operand & 0xFFFF;
      MoveToNextInstruction(slot);
      return ShowUnlocked(lock, generation, [this, flag] { EngineSetRts(flag); });
    }
    case OP_DTR: {
      const bool on = instruction.operand != 0;
      MoveToNextInstruction(slot);
      return ShowUnlocked(lock, generation, [this, on] { EngineSetDtr(on); });
    }
    case OP_BREAK:
      return ExecuteBreak(lock, slot, generation);
    case OP_FCHANGE:
      MoveToNextInstruction(slot);
      return ShowUnlocked(lock, generation, [this] { RequestLogFileChange(channel_); });
    case OP_EXIT:
      return ExecuteExit(lock, generation, instruction.operand);
    case OP_EXPECT:
      return ExecuteExpect(lock, slot, generation);
    case OP_CASE:
    case OP_TIMEOUT:
      return LeaveBlock(lock, slot, generation);
    case OP_END_EXPECT:
      MoveToNextInstruction(slot);
      return true;
    case OP_SEND_FILE:
    case OP_XMODEM_SEND:
    case OP_XMODEM_SEND_1K:
    case OP_YMODEM_SEND:
    case OP_XMODEM_RECEIVE:
    case OP_YMODEM_RECEIVE:
      return ExecuteTransfer(lock, slot, generation);
    default:
      return SkipAndReport(lock, slot, generation, ENGINE_UNKNOWN_INSTRUCTION);
  }
}

bool Engine::ExecuteExit(Lock& lock, Generation generation, std::uint32_t status) {
  for (ProcessSlot& slot : state_.slots) {
    if (slot.state != PS_IDLE) EndProcess(slot);
  }
  CutTransferLoose();  // its process has ended with the others
  state_.exitStatus = static_cast<std::int32_t>(status);
  return ShowUnlocked(lock, generation,
                      [this, status] { ReportEngineStatus(channel_, "EXIT " + std::to_string(status)); });
}

bool Engine::ExecuteData(Lock& lock, ProcessSlot& slot, Generation generation) {
  if (WaitWhileTransferRuns(slot)) return true;
  // Copied out: a start during the sends replaces the program, and a started
  // DATA always sends all its bytes.
  std::array<std::uint8_t, kDataAreaSize> bytes;
  const std::uint32_t count = slot.pc->length;
  std::copy_n(program_.BytesOf(*slot.pc), count, bytes.begin());
  MoveToNextInstruction(slot);
  if (count == 0) return true;
  return SendUnlocked(lock, generation,
                      [this, &bytes, count] { port_.Send(channel_, std::span(bytes.data(), count)); });
}

bool Engine::ExecuteLoop(Lock& lock, ProcessSlot& slot, Generation generation) {
  if (slot.loopDepth >= kMaxLoopDepth) return SkipAndReport(lock, slot, generation, ENGINE_LOOP_TOO_DEEP);
  slot.loopStack[slot.loopDepth++] = LoopEntry{slot.pc, slot.pc->operand};
  MoveToNextInstruction(slot);
  return true;
}

bool Engine::ExecuteEnd(Lock& lock, ProcessSlot& slot, Generation generation) {
  if (slot.loopDepth < 1) return SkipAndReport(lock, slot, generation, ENGINE_TOO_MANY_LOOP_EXITS);
  LoopEntry& loop = slot.loopStack[slot.loopDepth - 1];
  if (loop.remaining != 0 && --loop.remaining == 0) {
    --slot.loopDepth;
    MoveToNextInstruction(slot);
  } else {
    slot.pc = loop.loopInstruction + 1;
  }
  return true;
}

// --- EXPECT blocks

const Instruction* Engine::BlockLink(const Instruction& from) const {
  const Instruction* list = program_.GetInstructionList();
  if (from.length <= static_cast<std::size_t>(&from - list) || from.length >= kMaxInstructions) return nullptr;
  const Instruction* to = list + from.length;
  const bool entry = to->opcode == OP_CASE || to->opcode == OP_TIMEOUT || to->opcode == OP_END_EXPECT;
  return entry ? to : nullptr;
}

bool Engine::ReadBlock(const Instruction& expect, BlockShape& shape) const {
  for (const Instruction* entry = BlockLink(expect); entry != nullptr; entry = BlockLink(*entry)) {
    if (entry->opcode == OP_END_EXPECT) {
      shape.end = entry;
      return true;
    }
    if (entry->opcode == OP_TIMEOUT) {
      shape.timeout = entry;
      continue;
    }
    const std::size_t length = CasePatternLengthOf(entry->operand);
    const std::size_t first = CaseDataOf(entry->operand);
    if (shape.caseCount >= kMaxExpectCases || length == 0 || length >= kReceiveRingSize ||
        first + length + WildcardBytesFor(length) > kDataAreaSize) {
      return false;
    }
    shape.cases[shape.caseCount++] = entry;
  }
  return false;
}

// Only bytes received from now on count, as for WAIT DATA. A limit of 0 has
// run out before any byte can arrive.
bool Engine::ExecuteExpect(Lock& lock, ProcessSlot& slot, Generation generation) {
  BlockShape shape;
  if (!ReadBlock(*slot.pc, shape)) return SkipAndReport(lock, slot, generation, ENGINE_UNKNOWN_INSTRUCTION);
  const std::int32_t limit = static_cast<std::int32_t>(slot.pc->operand);
  if (!std::exchange(slot.expectTimedOut, false) && limit > 0) {
    slot.cases = shape.cases;
    slot.caseCount = shape.caseCount;
    slot.caseEnds = CaseEnds(program_, shape.cases.data(), shape.caseCount);
    slot.expectReceived = 0;
    slot.waitTimeCount = limit;
    slot.state = PS_EXPECT;
    return true;
  }
  if (shape.timeout != nullptr) {
    slot.pc = shape.timeout + 1;
    return true;
  }
  slot.pc = shape.end + 1;
  const std::uint32_t line = shape.end->operand;
  return ShowUnlocked(lock, generation,
                      [this, line, limit] { ReportEngineStatus(channel_, ExpectTimedOutText(line, limit)); });
}

bool Engine::LeaveBlock(Lock& lock, ProcessSlot& slot, Generation generation) {
  const Instruction* entry = slot.pc;
  while (entry != nullptr && entry->opcode != OP_END_EXPECT) entry = BlockLink(*entry);
  if (entry == nullptr) return SkipAndReport(lock, slot, generation, ENGINE_UNKNOWN_INSTRUCTION);
  slot.pc = entry + 1;
  return true;
}

bool Engine::CaseEndsHere(const Instruction& entry) const {
  const std::size_t length = CasePatternLengthOf(entry.operand);
  const std::uint8_t* pattern = program_.data.data() + CaseDataOf(entry.operand);
  const std::uint8_t* wildcards = pattern + length;
  for (std::size_t i = length; i-- > 0;) {  // the last byte first: it differs most often
    if (!IsAnyByte(wildcards, i) && ring_.Recent(length - i) != pattern[i]) return false;
  }
  return true;
}

void Engine::AdvanceExpect(ProcessSlot& slot) {
  if (slot.expectReceived < kReceiveRingSize) ++slot.expectReceived;
  if (!slot.caseEnds.test(ring_.Recent(1))) return;
  for (std::uint32_t c = 0; c < slot.caseCount; ++c) {
    const Instruction& entry = *slot.cases[c];
    if (CasePatternLengthOf(entry.operand) <= slot.expectReceived && CaseEndsHere(entry)) {
      slot.pc = &entry + 1;
      slot.state = PS_READY;
      return;
    }
  }
}

// Under the lock, which EngineSignalChanged takes too: a change either comes
// before the test and is seen by it, or after it and re-tests the wait.
void Engine::ExecuteWaitSignal(ProcessSlot& slot) {
  if (SignalAtWaitedLevel(*slot.pc)) {
    MoveToNextInstruction(slot);
  } else {
    slot.state = PS_WAIT_SIGNAL;
  }
}

bool Engine::SignalAtWaitedLevel(const Instruction& wait) const {
  return EngineTestSignal(SignalMaskOf(wait.operand), TestedLevel(SignalLevelOf(wait.operand))) != 0;
}

bool Engine::ExecuteLog(Lock& lock, ProcessSlot& slot, Generation generation) {
  const LogText text = logText_.ExpandLogText(slot.pc->length, program_.BytesOf(*slot.pc));
  MoveToNextInstruction(slot);
  if (text.length == 0) return true;  // nothing to record
  return ShowUnlocked(lock, generation,
                      [this, &text] { NotifyReceivedText(channel_, std::span(text.bytes.data(), text.length)); });
}

void Engine::EngineSetRts(std::uint32_t flag) {
  port_.SetRts(flag != 0);
  ReportEngineStatus(channel_, flag != 0 ? "RTS ON" : "RTS OFF");
}

void Engine::EngineSetDtr(bool on) {
  port_.SetDtr(on);
  ReportEngineStatus(channel_, on ? "DTR ON" : "DTR OFF");
}

bool Engine::ExecuteBreak(Lock& lock, ProcessSlot& slot, Generation generation) {
  if (slot.breakHeld) {  // its length has run out
    slot.breakHeld = false;
    MoveToNextInstruction(slot);
    if (AnySlotHoldsBreak()) return true;  // the line stays in the break state for the other
    lineInBreak_ = false;
    return ShowUnlocked(lock, generation, [this] { port_.SetBreak(false); });
  }
  if (WaitWhileTransferRuns(slot)) return true;
  const std::uint32_t milliseconds = slot.pc->operand;
  slot.breakHeld = true;
  slot.waitTimeCount = static_cast<std::int32_t>(std::min<std::uint32_t>(milliseconds, INT32_MAX));
  slot.state = PS_WAIT_TIME;
  const bool begins = !std::exchange(lineInBreak_, true);
  return ShowUnlocked(lock, generation, [this, milliseconds, begins] {
    if (begins) port_.SetBreak(true);
    ReportEngineStatus(channel_, "BREAK " + std::to_string(milliseconds) + " MS");
  });
}

bool Engine::AnySlotHoldsBreak() const {
  return std::any_of(state_.slots.begin(), state_.slots.end(),
                     [](const ProcessSlot& slot) { return slot.breakHeld && slot.state != PS_IDLE; });
}

// Bytes the run sent before it stopped go out before the line is released,
// as they would have while it ran.
void Engine::ReleaseAbandonedBreak(Lock& lock) {
  if (!lineInBreak_ || (state_.running != 0 && AnySlotHoldsBreak())) return;
  lineInBreak_ = false;
  lock.unlock();
  port_.LetOut();
  port_.SetBreak(false);
  lock.lock();
}

// --- Received bytes and the timer

void Engine::EngineReceiveByte(std::uint8_t byte) {
  Lock lock(mutex_);
  ReceiveLocked(byte);
  FeedTransfer(&byte, 1);
}

// The hot path of reception. The slots that wait for input are found once
// per call, since none changes its state before the byte that ends the call.
// Usually the chunk is searched as a whole for the first byte that releases a
// slot, and the bytes up to it are stored in one go; the few waits that the
// search cannot follow exactly take the bytes one by one.
std::size_t Engine::EngineReceiveBytes(const std::uint8_t* bytes, std::size_t count) {
  Lock lock(mutex_);
  std::array<ProcessSlot*, kMaxProcesses> slots;
  std::size_t waitingCount = 0;
  bool eachByte = false;
  for (ProcessSlot& slot : state_.slots) {
    if (slot.state != PS_WAIT_DATA && slot.state != PS_WAIT_BYTE && slot.state != PS_EXPECT) continue;
    slots[waitingCount++] = &slot;
    eachByte = eachByte || NeedsEachByte(slot);
  }
  const std::span<ProcessSlot* const> waiting(slots.data(), waitingCount);
  const std::size_t taken = eachByte ? ReceiveEachByte(waiting, bytes, count) : ReceiveChunk(waiting, bytes, count);
  FeedTransfer(bytes, taken);
  return taken;
}

std::size_t Engine::ReceiveEachByte(std::span<ProcessSlot* const> waiting, const std::uint8_t* bytes,
                                    std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    ring_.Store(bytes[i]);
    bool released = false;
    for (ProcessSlot* slot : waiting) released = AdvanceWait(*slot) || released;
    if (released) return i + 1;
  }
  return count;
}

std::size_t Engine::ReceiveChunk(std::span<ProcessSlot* const> waiting, const std::uint8_t* bytes, std::size_t count) {
  // Each search needs to look only as far as the earliest release found so
  // far; several slots released by the same byte all see it.
  std::array<std::size_t, kMaxProcesses> releaseAfter;
  std::size_t taken = count;
  for (std::size_t w = 0; w < waiting.size(); ++w) {
    releaseAfter[w] = BytesUntilRelease(*waiting[w], bytes, taken);
    taken = std::min(taken, releaseAfter[w]);
  }
  for (std::size_t w = 0; w < waiting.size(); ++w) AdvanceWaitOver(*waiting[w], taken, releaseAfter[w] == taken);
  ring_.Store(bytes, taken);
  return taken;
}

bool Engine::ReceiveLocked(std::uint8_t byte) {
  ring_.Store(byte);
  bool released = false;
  for (ProcessSlot& slot : state_.slots) released = AdvanceWait(slot) || released;
  return released;
}

bool Engine::AdvanceWait(ProcessSlot& slot) {
  if (slot.state == PS_WAIT_DATA) {
    ContinueWaitData(slot);
  } else if (slot.state == PS_EXPECT) {
    AdvanceExpect(slot);
  } else if (slot.state == PS_WAIT_BYTE && slot.waitByteCount != 0 && --slot.waitByteCount == 0) {
    MoveToNextInstruction(slot);
  } else {
    return false;
  }
  return slot.state == PS_READY;
}

std::int32_t Engine::MillisecondsUntilDue() const {
  Lock lock(mutex_);
  std::int32_t due = transfer_ ? transfer_->DueInMs() : -1;
  if (state_.running == 0 || due == 0) return due;
  const auto sooner = [&due](std::int32_t ms) { due = due < 0 ? ms : std::min(due, ms); };
  for (const ProcessSlot& slot : state_.slots) {
    if (slot.state == PS_READY) return 0;
    if (slot.state == PS_WAIT_TIME || slot.state == PS_EXPECT) sooner(std::max(slot.waitTimeCount, 0));
  }
  return due;
}

bool Engine::WaitsForPortInputs() const {
  Lock lock(mutex_);
  if (state_.running == 0) return false;
  return std::any_of(state_.slots.begin(), state_.slots.end(), [](const ProcessSlot& slot) {
    return slot.state == PS_WAIT_SIGNAL && (SignalMaskOf(slot.pc->operand) & kPortInputSignals) != 0;
  });
}

// Tests only the windows the new byte completed: the scan position never
// falls more than the pattern's length behind the write position. Overlapping
// occurrences are found (A A B in A A A B).
void Engine::ContinueWaitData(ProcessSlot& slot) {
  const std::size_t count = slot.pc->length;
  const std::uint8_t* pattern = program_.BytesOf(*slot.pc);
  while (ring_.Available(slot.waitDataPos) >= count) {
    if (slot.waitDataPos == kReceiveRingSize) slot.waitDataPos = 0;
    if (ring_.Matches(slot.waitDataPos, pattern, count)) {
      MoveToNextInstruction(slot);
      return;
    }
    ++slot.waitDataPos;
  }
}

// --- Whole-chunk reception: what ContinueWaitData and AdvanceWait do byte by
// byte, worked out for a run of bytes at once.
//
// A WAIT DATA shorter than the ring keeps fewer than its length of bytes
// pending between its scan position and the write position; each new byte
// completes exactly one window, the last `length` bytes, which begins at the
// scan position. A failed window moves the scan position on by one (1023
// goes to the end position 1024, which the next test reads as 0); a match
// leaves it where the window began.
//
// A sequence of 1024 bytes fills the ring: Available() reaches 1024 only from
// position 0 with the write position at the end. Such a wait can be completed
// only if it began before the first byte ever arrived, by the 1024th byte; it
// is followed byte by byte until then, and never changes again afterwards.

// An EXPECT tests its cases at every byte, so it takes the bytes one by one.
bool Engine::NeedsEachByte(const ProcessSlot& slot) const {
  if (slot.state == PS_EXPECT) return true;
  if (slot.state != PS_WAIT_DATA) return false;
  if (FillsRing(slot)) return slot.waitDataPos == 0;
  // The byte-by-byte path never leaves that many pending; the search relies
  // on it, so it is checked rather than assumed.
  return ring_.Available(slot.waitDataPos) >= slot.pc->length;
}

std::size_t Engine::BytesUntilRelease(const ProcessSlot& slot, const std::uint8_t* bytes, std::size_t limit) const {
  if (slot.state == PS_WAIT_BYTE) {
    return slot.waitByteCount != 0 && slot.waitByteCount <= limit ? slot.waitByteCount : kNoRelease;
  }
  return FillsRing(slot) ? kNoRelease : BytesUntilSequence(slot, bytes, limit);
}

// The windows, in order: first those that begin among the bytes pending in
// the ring and end in the chunk, then those inside the chunk, found by their
// first byte.
std::size_t Engine::BytesUntilSequence(const ProcessSlot& slot, const std::uint8_t* bytes, std::size_t limit) const {
  const std::size_t length = slot.pc->length;
  const std::uint8_t* pattern = program_.BytesOf(*slot.pc);
  const std::size_t pending = ring_.Available(slot.waitDataPos);
  if (pending + limit < length) return kNoRelease;
  const std::size_t windows = pending + limit - length + 1;  // completed by bytes[0, limit)
  for (std::size_t start = 0; start < std::min(pending, windows); ++start) {
    const std::size_t inRing = pending - start;
    if (ring_.Matches(RingOffset(slot.waitDataPos, start), pattern, inRing) &&
        std::memcmp(bytes, pattern + inRing, length - inRing) == 0) {
      return length - inRing;
    }
  }
  const std::size_t start = FindInChunk(std::span(bytes, limit), std::span(pattern, length));
  return start == kNotInChunk ? kNoRelease : start + length;
}

void Engine::AdvanceWaitOver(ProcessSlot& slot, std::size_t taken, bool released) {
  if (slot.state == PS_WAIT_BYTE) {
    if (slot.waitByteCount != 0) slot.waitByteCount -= static_cast<std::uint32_t>(taken);
  } else if (!FillsRing(slot)) {
    const std::size_t length = slot.pc->length;
    const std::size_t pending = ring_.Available(slot.waitDataPos);
    if (pending + taken < length) return;
    const RingPosition lastWindow = RingOffset(slot.waitDataPos, pending + taken - length);
    slot.waitDataPos = released ? lastWindow : lastWindow + 1;
  }
  if (released) MoveToNextInstruction(slot);
}

void Engine::EngineTimerTick() {
  Lock lock(mutex_);
  ticks_.ms.fetch_add(1);
  if (transfer_) transfer_->TimePassed();
  for (ProcessSlot& slot : state_.slots) {
    if (slot.state != PS_WAIT_TIME && slot.state != PS_EXPECT) continue;
    if (slot.waitTimeCount > 0) --slot.waitTimeCount;
    if (slot.waitTimeCount > 0) continue;
    // A BREAK whose length ran out runs again to release the line; so does
    // an EXPECT, to go on to its TIMEOUT.
    if (slot.state == PS_EXPECT) {
      slot.expectTimedOut = true;
      slot.state = PS_READY;
    } else if (slot.breakHeld) {
      slot.state = PS_READY;
    } else {
      MoveToNextInstruction(slot);
    }
  }
}

// --- Signals

void Engine::EngineSignalChanged(std::uint32_t mask, std::uint32_t level) {
  EngineSignalsChanged(mask, level != 0 ? mask : 0);
}

void Engine::EngineSignalsChanged(std::uint32_t mask, std::uint32_t levels) {
  Lock lock(mutex_);
  signalState_.fetch_or(mask & levels, std::memory_order_relaxed);
  signalState_.fetch_and(~(mask & ~levels), std::memory_order_relaxed);
  for (ProcessSlot& slot : state_.slots) {
    if (slot.state == PS_WAIT_SIGNAL && SignalAtWaitedLevel(*slot.pc)) MoveToNextInstruction(slot);
  }
  lock.unlock();
  if (workArrived_) workArrived_();
}

void Engine::SetWorkArrivedHook(std::function<void()> hook) {
  workArrived_ = std::move(hook);
}

std::uint32_t Engine::EngineTestSignal(std::uint32_t mask, std::uint32_t level) const {
  const std::uint32_t state = signalState_.load(std::memory_order_relaxed);
  return level != 0 ? (mask & state) : (mask & ~state);
}

// --- Observation

EngineState Engine::Snapshot() const {
  Lock lock(mutex_);
  return state_;
}

std::ptrdiff_t Engine::InstructionIndex(const Instruction* pc) const {
  if (pc == nullptr) return -1;
  return pc - program_.GetInstructionList();
}

std::uint32_t Engine::logCounter() const {
  Lock lock(mutex_);
  return logText_.logCounter();
}

std::int32_t Engine::ExitStatus() const {
  Lock lock(mutex_);
  return state_.exitStatus;
}

}  // namespace trelvani
