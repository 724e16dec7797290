#include "link/logger_manager.h"

#include <algorithm>

#include "channel/status_texts.h"

namespace trelvani {
namespace {

constexpr std::int32_t kIdleWaitMs = 1000;
constexpr std::int32_t kBusyWaitMs = 1;
// Notices are handed over once the oldest has waited this long, or once they
// carry this many bytes.
constexpr std::uint64_t kHandOverAfterMs = 1;
constexpr std::size_t kHandOverBytes = std::size_t{64} * 1024;

// The OMIT list and the ENCODE byte, read once for a run of bytes, as the
// number of times each byte value is shown: 0 when omitted, 2 for the ENCODE
// byte, else 1.
class ReceiveFilter {
 public:
  explicit ReceiveFilter(const OptionRegisters& registers) {
    copies_.fill(1);
    const std::uint32_t encode = registers.Word(REG_ENCODE);
    if ((encode & 0x8000u) != 0) {
      copies_[encode & 0xFFu] = 2;
      changesBytes_ = true;
    }
    std::array<std::uint8_t, kMaxOmittedBytes> omitted{};
    registers.GetRegisterBytes(REG_OMIT_DATA, omitted.data());
    const std::size_t omitCount = std::min<std::size_t>(registers.Word(REG_OMIT_COUNT), kMaxOmittedBytes);
    for (std::size_t i = 0; i < omitCount; ++i) copies_[omitted[i]] = 0;
    changesBytes_ = changesBytes_ || omitCount > 0;
  }
  // False when every byte is shown once, as it came.
  bool ChangesBytes() const { return changesBytes_; }
  // Writes what is shown of `byte` at `out`, which has room for two bytes,
  // and returns how many bytes that is.
  std::size_t Show(std::uint8_t byte, std::uint8_t* out) const {
    out[0] = byte;
    out[1] = byte;
    return copies_[byte];
  }

 private:
  std::array<std::uint8_t, 256> copies_{};
  bool changesBytes_ = false;
};

}  // namespace

std::string WorkerFailureText(std::string_view what) {
  return "ワーカーが止まった (" + std::string(what) + ")";
}

CLoggerManager::CLoggerManager(Engine& engine, const OptionRegisters& registers, MainWindowChannel& channel,
                               const Clock& clock)
    : engine_(engine), registers_(registers), channel_(channel), clock_(clock) {}

CLoggerManager::~CLoggerManager() {
  Stop();
}

void CLoggerManager::ReportInputs(const std::optional<ModemInputs>& changed) {
  if (!changed) return;
  const ModemInputs& inputs = *changed;
  const std::uint32_t levels = (inputs.cts ? SIG_CTS : 0u) | (inputs.dsr ? SIG_DSR : 0u) | (inputs.dcd ? SIG_DCD : 0u) |
                               (inputs.ri ? SIG_RI : 0u);
  engine_.EngineSignalsChanged(kPortInputSignals, levels);
}

int CLoggerManager::QueueConsoleByte(std::uint8_t byte) {
  {
    std::lock_guard lock(consoleMutex_);
    consoleQueue_.push_back(byte);
  }
  WakeWorker();
  return 0;
}

// What the port said as it opened (a port server's answers to the line
// settings, say) is told before anything the script does; what it has
// received waits for the script's first step, so that a first wait sees it.
void CLoggerManager::OnStart() {
  channel_.BatchNoticesFromThisThread();
  tickBase_ = clock_.NowMs();
  if (port_ != nullptr) ReportInputs(port_->LookAtPort());
}

void CLoggerManager::OnStep() {
  RunTimerTicks();
  // A script just started reaches its first wait before bytes are delivered.
  StepEngine();
  DeliverConsoleBytes();
  PollPort();
  StepEngine();
  ReportUnsentOnceStopped();
  HandOverNoticesWhenDue();
}

// While the script runs, the count of bytes not sent goes on growing; once it
// has stopped, the count is complete.
void CLoggerManager::ReportUnsentOnceStopped() {
  if (port_ != nullptr && port_->HasUnsentBytes() && !engine_.EngineIsRunning()) port_->ReportUnsentBytes();
}

// The user-interface thread shows a batch while the worker reads on; the
// worker never waits for it.
void CLoggerManager::HandOverNoticesWhenDue() {
  if (!channel_.HasBatchedNotices()) {
    batchStartedMs_.reset();
    return;
  }
  const std::uint64_t now = clock_.NowMs();
  if (!batchStartedMs_) batchStartedMs_ = now;
  if (now - *batchStartedMs_ < kHandOverAfterMs && channel_.BatchedBytes() < kHandOverBytes) return;
  channel_.FlushNotices();
  if (!channel_.HasBatchedNotices()) batchStartedMs_.reset();
}

// Nothing the worker received is left unhandled when it ends, and nothing
// it could not send is left untold.
void CLoggerManager::OnEnd() {
  if (port_ != nullptr) {
    port_->TakeRequestsBack();
    port_->ReportUnsentBytes();
  }
  channel_.WaitForNotices();
}

// The runner waits for a worker that ended without a poll.
void CLoggerManager::OnEnded() {
  channel_.WakeUserInterface();
}

void CLoggerManager::OnFailure(const std::string& what) {
  SendStatusText(channel_, WorkerFailureText(what));
}

// A write to a device that takes no more bytes would hold the stop up for as
// long as its time-out.
void CLoggerManager::OnStopRequested() {
  if (port_ != nullptr) port_->AbandonWrites();
}

void CLoggerManager::StepEngine() {
  engine_.EngineStep();
  if (stepWrites_ != nullptr) stepWrites_->Flush();
}

// One tick for every millisecond that has passed, however long the last
// iteration took, so WAIT TIME stays exact in total.
void CLoggerManager::RunTimerTicks() {
  const std::uint64_t now = clock_.NowMs();
  for (; tickBase_ < now; ++tickBase_) engine_.EngineTimerTick();
}

void CLoggerManager::DeliverConsoleBytes() {
  consoleTaken_.clear();
  {
    std::lock_guard lock(consoleMutex_);
    consoleTaken_.swap(consoleQueue_);
  }
  DeliverReceivedBytes(consoleTaken_.data(), consoleTaken_.size());
}

// Every chunk the port reads goes straight on to DeliverReceivedBytes. What
// the user interface asked of the port (an open, line settings, console
// bytes) is done first, and a port that is away is looked for, so that what
// the port has then is read at once.
void CLoggerManager::PollPort() {
  if (port_ == nullptr) return;
  // The console's sends and the menu's break wait while a file transfer owns the line.
  port_->CarryOutRequests(engine_.TransferActive() ? CCommunication::LineTraffic::kHeld
                                                   : CCommunication::LineTraffic::kFlows);
  if (CCommunication::Reopened reopened = port_->ReopenWhenDue(clock_); !reopened.text.empty()) {
    SendStatusText(channel_, std::move(reopened.text));
  }
  ReportInputs(port_->Poll());
  for (std::span<const std::uint8_t> read = port_->ReadReceived(); !read.empty(); read = port_->ReadReceived()) {
    DeliverReceivedBytes(read.data(), read.size());
  }
}

void CLoggerManager::DeliverReceivedBytes(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t taken = engine_.EngineReceiveBytes(bytes, count);
    ShowReceived(bytes, taken);
    bytes += taken;
    count -= taken;
    // A run ends at a byte that released a process (or at the end): the
    // process runs before the next byte arrives, so a WAIT DATA that follows
    // sees that next byte.
    StepEngine();
  }
}

void CLoggerManager::ShowReceived(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return;
  const ReceiveFilter filter(registers_);
  if (!filter.ChangesBytes()) {
    channel_.SendByteRun(ByteRunKind::kReceived, std::span(bytes, count));
    return;
  }
  while (count > 0) {
    const std::size_t run = std::min(count, kChunk);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < run; ++i) shown += filter.Show(bytes[i], &shown_[shown]);
    channel_.SendByteRun(ByteRunKind::kReceived, std::span(shown_.data(), shown));
    bytes += run;
    count -= run;
  }
}

void CLoggerManager::WaitForWork() {
  {
    std::lock_guard lock(consoleMutex_);
    if (!consoleQueue_.empty()) return;
  }
  const std::int32_t due = engine_.MillisecondsUntilDue();
  std::int32_t waitMs = due < 0 ? kIdleWaitMs : std::clamp(due, kBusyWaitMs, kIdleWaitMs);
  if (channel_.HasBatchedNotices()) waitMs = kBusyWaitMs;
  // Most devices end the wait when an input line changes; the others are
  // looked at every millisecond while a script waits for a line.
  if (port_ != nullptr && engine_.WaitsForPortInputs() && port_->InputChangesArePolled()) waitMs = kBusyWaitMs;
  if (port_ != nullptr) {
    // The wait ends when the next look for a port that is away is due.
    if (const std::optional<std::uint64_t> untilLook = port_->MsUntilReopen(clock_)) {
      waitMs = static_cast<std::int32_t>(std::clamp<std::uint64_t>(*untilLook, kBusyWaitMs, waitMs));
    }
    port_->WaitUntilReadable(std::chrono::milliseconds(waitMs));
  } else {
    WaitForWake(std::chrono::milliseconds(waitMs));
  }
}

void CLoggerManager::WakeWorker() {
  CWorkerThread::WakeWorker();
  if (port_ != nullptr) port_->InterruptWait();
}

}  // namespace trelvani
