#include "link/communication.h"

#include <algorithm>
#include <utility>

#include "channel/status_texts.h"

namespace trelvani {
namespace {

// What an open of a port that is away fails with while it is still away:
// nothing there, a terminal whose other end has closed, a server that does
// not answer. Not worth telling; anything else is.
bool MeansAway(DeviceStatus status) {
  return status == DeviceStatus::kNotFound || status == DeviceStatus::kGone || status == DeviceStatus::kTimedOut;
}

}  // namespace

CCommunication::CCommunication(MainWindowChannel& channel, OpenFailureReporter reportOpenFailure,
                               DeviceOpener openDevice)
    : channel_(channel), reportOpenFailure_(std::move(reportOpenFailure)), openDevice_(std::move(openDevice)) {}

CCommunication::~CCommunication() {
  Close();
}

CCommunication::RESULT CCommunication::Open(std::string_view name) {
  const std::optional<std::uint64_t> generation = BeginOpen(name);
  if (!generation) return RESULT_FAILED;
  OpenedDevice opened = openDevice_(name);
  if (!opened.device) {
    if (reportOpenFailure_) reportOpenFailure_(OpenFailureText(name), opened.reason);
    return RESULT_OPEN_FAILED;
  }
  return InstallOpened(std::move(opened.device), *generation).value_or(RESULT_FAILED);
}

// Takes the name of the port about to be opened, and the number of this open:
// a Close or another open before it ends makes it stale. Nothing while a
// port is open.
std::optional<std::uint64_t> CCommunication::BeginOpen(std::string_view name) {
  if (HasUnsentBytes()) {
    // Told under the name of the port they were meant for.
    ReportUnsentBytes();
  }
  std::lock_guard lock(mutex_);
  if (device_) return std::nullopt;
  name_ = std::string(name);
  lost_ = false;
  watched_ = false;
  outputs_ = {};
  {
    std::lock_guard abandoning(abandonMutex_);
    writesAbandoned_ = false;
  }
  return ++openGeneration_;
}

// Without the lock: a device given the default settings becomes the port,
// unless its open went stale meanwhile, and then it closes again here.
std::optional<CCommunication::RESULT> CCommunication::InstallOpened(std::unique_ptr<SerialDevice> opened,
                                                                    std::uint64_t generation) {
  const DeviceOutcome configured = opened->Configure(DefaultDcb());
  {
    std::lock_guard lock(mutex_);
    if (generation != openGeneration_ || device_) return std::nullopt;
    device_ = std::move(opened);
    settings_ = DefaultDcb();
    refusal_ = configured.reason;
    inputsReported_ = false;
    std::lock_guard abandoning(abandonMutex_);
    abandonable_ = device_;
  }
  changed_.notify_all();
  return configured.status == DeviceStatus::kOk ? RESULT_OK : RESULT_FAILED;
}

void CCommunication::Close() {
  // A write in progress would hold the lock for as long as its time-out.
  AbandonWrites();
  std::unique_lock lock(mutex_);
  std::shared_ptr<SerialDevice> closing = Detach(lock);
  watched_ = false;
  ++openGeneration_;  // an open still under way is not wanted any more
  const std::size_t dropped = DropRequests();
  lock.unlock();
  if (dropped > 0) unsentBytes_ += dropped;
  // `closing` is the last owner: the device closes here.
}

// Takes the device out and waits until no wait on it is left, so the caller
// holds the last reference. That is at once: CancelWait cuts it short.
std::shared_ptr<SerialDevice> CCommunication::Detach(std::unique_lock<std::mutex>& lock) {
  std::shared_ptr<SerialDevice> device = std::move(device_);
  if (!device) return device;
  {
    std::lock_guard abandoning(abandonMutex_);
    abandonable_.reset();
  }
  device->CancelWait();
  changed_.wait(lock, [this] { return deviceShares_ == 0; });
  return device;
}

void CCommunication::GiveBack(std::shared_ptr<SerialDevice>& device) {
  if (!device) return;
  {
    std::lock_guard lock(mutex_);
    device.reset();  // before the count drops, so that Close holds the last reference
    --deviceShares_;
  }
  changed_.notify_all();
}

bool CCommunication::IsOpen() const {
  std::lock_guard lock(mutex_);
  return device_ != nullptr;
}

// Without the lock: the runner asks while the worker may be stuck in a
// write that holds it, and must still see a stop signal at once.
bool CCommunication::Lost() const {
  return lost_.load();
}

void CCommunication::SetReconnect(bool on) {
  std::lock_guard lock(mutex_);
  reconnect_ = on;
  if (!on) watched_ = false;
}

void CCommunication::AwaitPort(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (device_) return;
  name_ = std::string(name);
  settings_ = DefaultDcb();
  outputs_ = {};
  lost_ = false;
  watched_ = true;
  announceReturn_ = false;
  nextLookMs_ = 0;
  toldFailure_.reset();
}

bool CCommunication::IsWatched() const {
  return watched_.load();
}

std::string CCommunication::RefusalReason() const {
  std::lock_guard lock(mutex_);
  return refusal_;
}

Dcb CCommunication::LineSettings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::optional<std::uint64_t> CCommunication::MsUntilReopen(const Clock& clock) const {
  if (!watched_.load()) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!watched_) return std::nullopt;
  const auto interval = static_cast<std::uint64_t>(ReopenInterval(name_).count());
  if (!nextLookMs_) return interval;
  const std::uint64_t now = clock.NowMs();
  return *nextLookMs_ > now ? *nextLookMs_ - now : 0;
}

CCommunication::Reopened CCommunication::ReopenWhenDue(const Clock& clock) {
  if (!watched_.load()) return {};  // the common case, without the lock; looked at again under it
  std::string name;
  Dcb settings;
  OutputLines outputs;
  std::uint64_t interval = 0;
  {
    std::lock_guard lock(mutex_);
    if (!watched_) return {};
    interval = static_cast<std::uint64_t>(ReopenInterval(name_).count());
    const std::uint64_t now = clock.NowMs();
    if (!nextLookMs_) nextLookMs_ = now + interval;
    if (now < *nextLookMs_) return {};
    name = name_;
    settings = settings_;
    outputs = outputs_;
  }
  Reopened reopened = LookFor(name, settings, outputs);
  {
    // Counted from the end of the look: a slow one (a connection that times
    // out) is not followed by a burst of looks to catch up.
    std::lock_guard lock(mutex_);
    nextLookMs_ = clock.NowMs() + interval;
  }
  if (reopened.result == ReopenResult::kOpened) channel_.Send(PortStateChanged{PortState::kOpen, {}, {}});
  return reopened;
}

CCommunication::Reopened CCommunication::LookFor(const std::string& name, const Dcb& settings,
                                                 const OutputLines& outputs) {
  if (!PortMayBePresent(name)) return {ReopenResult::kAbsent, {}};
  OpenedDevice opened = openDevice_(name);
  if (!opened.device) {
    if (MeansAway(opened.status)) return {ReopenResult::kAbsent, {}};
    return TellFailureOnce(opened.status, OpenFailureText(name) + " (" + opened.reason + ")");
  }
  if (const DeviceOutcome configured = opened.device->Configure(settings); configured.status != DeviceStatus::kOk) {
    return TellFailureOnce(configured.status, SettingsRefusedText(name, configured.reason));
  }
  for (const auto& [level, drive] :
       {std::pair{outputs.rts, &SerialDevice::SetRts}, {outputs.dtr, &SerialDevice::SetDtr}}) {
    if (!level) continue;
    if (const DeviceOutcome driven = ((*opened.device).*drive)(*level); driven.status != DeviceStatus::kOk) {
      return TellFailureOnce(driven.status, OpenFailureText(name) + " (" + driven.reason + ")");
    }
  }
  return Install(std::move(opened.device), name);
}

// A port that comes back busy, say, would otherwise be told of four times a
// second for as long as it stays so.
CCommunication::Reopened CCommunication::TellFailureOnce(DeviceStatus status, std::string text) {
  std::lock_guard lock(mutex_);
  if (toldFailure_ == status) return {ReopenResult::kFailed, {}};
  toldFailure_ = status;
  return {ReopenResult::kFailed, std::move(text)};
}

CCommunication::Reopened CCommunication::Install(std::unique_ptr<SerialDevice> opened, const std::string& name) {
  std::shared_ptr<SerialDevice> device = std::move(opened);
  bool announce = false;
  {
    std::lock_guard lock(mutex_);
    // Closed or opened anew by the user while the look ran: the device found
    // closes again when `device` goes.
    if (!watched_ || device_ || name_ != name) return {ReopenResult::kNotDue, {}};
    device_ = device;
    watched_ = false;
    lost_ = false;
    inputsReported_ = false;
    toldFailure_.reset();
    announce = announceReturn_;
    std::lock_guard abandoning(abandonMutex_);
    abandonable_ = device_;
    if (writesAbandoned_) device_->AbandonWrites();
  }
  changed_.notify_all();
  return {ReopenResult::kOpened, announce ? ReconnectedText(name) : std::string()};
}

CCommunication::RESULT CCommunication::ApplyDcb(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                                                std::uint32_t w4, std::uint32_t w5, std::uint32_t w6) {
  return ApplyDcb(DcbFromWords({w0, w1, w2, w3, w4, w5, w6}));
}

CCommunication::RESULT CCommunication::ApplyDcb(const Dcb& dcb) {
  return Configure(dcb);
}

CCommunication::RESULT CCommunication::SetStopBits(std::uint8_t value) {
  Dcb dcb = LineSettings();
  dcb.StopBits = value;
  return Configure(dcb);
}

// The device is asked without the lock: a port server may take a second to
// confirm.
CCommunication::RESULT CCommunication::Configure(const Dcb& dcb) {
  if (!IsAcceptedDcb(dcb)) {
    std::lock_guard lock(mutex_);
    refusal_ = "these line settings are not valid";
    return RESULT_FAILED;
  }
  std::shared_ptr<SerialDevice> device;
  {
    std::lock_guard lock(mutex_);
    if (!device_) {
      refusal_ = "no port is open";
      // Nothing takes them now, but the port they are meant for takes them when it comes back.
      if (watched_) settings_ = dcb;
      return RESULT_FAILED;
    }
    device = TakeShare();
  }
  const DeviceOutcome configured = device->Configure(dcb);
  {
    std::lock_guard lock(mutex_);
    refusal_ = configured.reason;
    if (configured.status == DeviceStatus::kOk) settings_ = dcb;
  }
  GiveBack(device);
  return configured.status == DeviceStatus::kOk ? RESULT_OK : RESULT_FAILED;
}

CCommunication::RESULT CCommunication::WriteByte(std::uint8_t byte) {
  return WriteBytes(std::span(&byte, 1));
}

CCommunication::RESULT CCommunication::WriteBytes(std::span<const std::uint8_t> bytes) {
  return Write(bytes) == bytes.size() ? RESULT_OK : RESULT_FAILED;
}

void CCommunication::Send(MainWindowChannel& channel, std::span<const std::uint8_t> bytes) {
  const std::size_t written = Write(bytes);
  channel.SendByteRun(ByteRunKind::kSent, bytes.first(written));
}

// The device is written without the lock, which the user-interface thread
// takes to look at the port: a device that takes no more bytes holds a
// write for up to its time-out.
std::size_t CCommunication::Write(std::span<const std::uint8_t> bytes) {
  std::shared_ptr<SerialDevice> device;
  SendPacing pacing;
  {
    std::lock_guard lock(mutex_);
    if (device_) device = TakeShare();
    pacing = pacing_;
  }
  std::size_t written = 0;
  if (device) written = pacing.Paces() ? WritePaced(*device, bytes, pacing) : device->Write(bytes).count;
  GiveBack(device);
  if (written < bytes.size()) unsentBytes_ += bytes.size() - written;
  return written;
}

std::size_t CCommunication::WritePaced(SerialDevice& device, std::span<const std::uint8_t> bytes,
                                       const SendPacing& pacing) {
  std::size_t written = 0;
  for (const std::uint8_t byte : bytes) {
    if (device.Write(std::span(&byte, 1)).count != 1) break;
    ++written;
    const bool endsLine = byte == '\r' || byte == '\n';
    if (!Pause(std::chrono::milliseconds(pacing.charDelayMs + (endsLine ? pacing.lineDelayMs : 0)))) break;
  }
  return written;
}

bool CCommunication::Pause(std::chrono::milliseconds pause) {
  std::unique_lock lock(abandonMutex_);
  return !abandoned_.wait_for(lock, pause, [this] { return writesAbandoned_; });
}

void CCommunication::SetSendPacing(const SendPacing& pacing) {
  std::lock_guard lock(mutex_);
  pacing_ = pacing;
}

// With the lock held: a share of the open device for a call made without the
// lock; GiveBack returns it.
std::shared_ptr<SerialDevice> CCommunication::TakeShare() {
  ++deviceShares_;
  return device_;
}

// Without the device lock, which a stuck write holds.
void CCommunication::AbandonWrites() {
  {
    std::lock_guard lock(abandonMutex_);
    writesAbandoned_ = true;
    if (abandonable_) abandonable_->AbandonWrites();
  }
  abandoned_.notify_all();
}

void CCommunication::ReportUnsentBytes() {
  const std::uint64_t count = unsentBytes_.exchange(0);
  if (count == 0) return;
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = UnsentBytesText(name_, count);
  }
  SendStatusText(text);
}

void CCommunication::HandRequestsToWorker() {
  requestsToWorker_ = true;
}

void CCommunication::TakeRequestsBack() {
  {
    std::lock_guard lock(mutex_);
    requestsToWorker_ = false;
  }
  CarryOutRequests();
}

bool CCommunication::PutsBytesOnTheLine(const Request& request) {
  if (std::holds_alternative<SendRequest>(request)) return true;
  const auto* line = std::get_if<LineRequest>(&request);
  return line != nullptr && line->drive == &CCommunication::SetBreak && line->on;
}

void CCommunication::CarryOutRequests(LineTraffic traffic) {
  for (;;) {
    std::unique_lock lock(mutex_);
    if (requests_.empty()) return;
    if (traffic == LineTraffic::kHeld && PutsBytesOnTheLine(requests_.front())) return;
    Request request = std::move(requests_.front());
    requests_.pop_front();
    lock.unlock();
    std::visit([this](auto& asked) { CarryOut(asked); }, request);
  }
}

void CCommunication::Submit(Request request) {
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    if (requestsToWorker_) {
      requests_.push_back(std::move(request));
      queued = true;
    }
  }
  if (queued) {
    InterruptWait();  // the worker takes it at once
    return;
  }
  std::visit([this](auto& asked) { CarryOut(asked); }, request);
}

void CCommunication::RequestOpen(std::string_view name, const Dcb& settings, bool tellSettings) {
  const std::optional<std::uint64_t> generation = BeginOpen(name);
  if (!generation) return;
  Submit(OpenRequest{std::string(name), settings, tellSettings, *generation});
}

void CCommunication::RequestSettings(const Dcb& settings) {
  Submit(SettingsRequest{settings});
}

void CCommunication::RequestStopBits(std::uint8_t value) {
  Submit(StopBitsRequest{value});
}

void CCommunication::RequestSend(std::span<const std::uint8_t> bytes) {
  Submit(SendRequest{std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

void CCommunication::RequestRts(bool on) {
  Submit(LineRequest{&CCommunication::SetRts, on});
}

void CCommunication::RequestDtr(bool on) {
  Submit(LineRequest{&CCommunication::SetDtr, on});
}

void CCommunication::RequestBreak(bool on) {
  Submit(LineRequest{&CCommunication::SetBreak, on});
}

void CCommunication::CarryOut(const LineRequest& request) {
  (this->*request.drive)(request.on);
}

void CCommunication::CarryOut(OpenRequest& request) {
  OpenedDevice opened = openDevice_(request.name);
  if (!opened.device) {
    bool current = false;
    {
      std::lock_guard lock(mutex_);
      current = request.generation == openGeneration_;
    }
    if (current) {
      channel_.Send(PortStateChanged{PortState::kClosed, OpenFailureText(request.name), std::move(opened.reason)});
    }
    return;
  }
  if (!InstallOpened(std::move(opened.device), request.generation)) return;
  const bool accepted = Configure(request.settings) == RESULT_OK;
  channel_.Send(PortStateChanged{PortState::kOpen, {}, {}});
  if (request.tellSettings) channel_.Send(LineSettingsApplied{accepted, accepted ? "" : RefusalReason()});
}

void CCommunication::CarryOut(const SettingsRequest& request) {
  const bool accepted = Configure(request.settings) == RESULT_OK;
  channel_.Send(LineSettingsApplied{accepted, accepted ? "" : RefusalReason()});
}

void CCommunication::CarryOut(const StopBitsRequest& request) {
  SetStopBits(request.value);
}

void CCommunication::CarryOut(const SendRequest& request) {
  Send(channel_, request.bytes);
}

std::size_t CCommunication::DropRequests() {
  std::size_t bytes = 0;
  for (const Request& request : requests_) {
    if (const auto* send = std::get_if<SendRequest>(&request)) bytes += send->bytes.size();
  }
  requests_.clear();
  return bytes;
}

CCommunication::RESULT CCommunication::SetRts(bool on) {
  return DriveOutput(OutputLine::kRts, on);
}

CCommunication::RESULT CCommunication::SetDtr(bool on) {
  return DriveOutput(OutputLine::kDtr, on);
}

// The level is kept for a port that comes back even when the drive fails; the
// window is told only of a level the device took.
CCommunication::RESULT CCommunication::DriveOutput(OutputLine line, bool on) {
  RESULT result = RESULT_FAILED;
  {
    std::lock_guard lock(mutex_);
    const bool rts = line == OutputLine::kRts;
    (rts ? outputs_.rts : outputs_.dtr) = on;
    result = DriveLocked(rts ? &SerialDevice::SetRts : &SerialDevice::SetDtr, on);
  }
  if (result == RESULT_OK) channel_.Send(OutputLineDriven{line, on});
  return result;
}

CCommunication::RESULT CCommunication::SetBreak(bool on) {
  std::lock_guard lock(mutex_);
  return DriveLocked(&SerialDevice::SetBreak, on);
}

CCommunication::RESULT CCommunication::DriveLocked(DeviceOutcome (SerialDevice::*drive)(bool), bool on) {
  if (!device_) return RESULT_FAILED;
  return ((*device_).*drive)(on).status == DeviceStatus::kOk ? RESULT_OK : RESULT_FAILED;
}

ModemInputs CCommunication::ReadInputs() {
  std::lock_guard lock(mutex_);
  return device_ ? device_->ReadInputs() : ModemInputs{};
}

bool CCommunication::InputChangesArePolled() const {
  std::lock_guard lock(mutex_);
  return device_ != nullptr && device_->InputChanges() == InputChangeReport::kPolled;
}

bool CCommunication::WaitUntilReadable(std::chrono::milliseconds timeout) {
  std::shared_ptr<SerialDevice> device;
  {
    std::unique_lock lock(mutex_);
    if (!device_) {
      const bool opened = changed_.wait_for(lock, timeout, [this] { return device_ != nullptr || interrupted_; });
      interrupted_ = false;
      return opened && device_ != nullptr;
    }
    // A port that has not reported its input lines yet has notices to send.
    if (!inputsReported_) return true;
    // After a large read more bytes are most likely on their way: the next
    // poll reads them without a wait in between, one system call fewer for
    // each chunk of a fast port.
    if (lastReadLarge_) return true;
    device = TakeShare();
  }
  const bool readable = device->WaitReadable(timeout);
  GiveBack(device);
  return readable;
}

void CCommunication::InterruptWait() {
  std::shared_ptr<SerialDevice> device;
  {
    std::lock_guard lock(mutex_);
    device = device_;
    if (!device) interrupted_ = true;
  }
  if (device) {
    device->InterruptWait();
  } else {
    changed_.notify_all();
  }
}

std::optional<ModemInputs> CCommunication::Poll() {
  const bool moreMayWait = std::exchange(lastReadLarge_, false);
  readLeft_ = 0;
  pollsWithoutLook_ = moreMayWait ? pollsWithoutLook_ + 1 : 0;
  if (pollsWithoutLook_ % kPollsPerLook != 0 && !FirstLookDue()) {
    readLeft_ = kReadChunk;
    return std::nullopt;
  }
  const Intake look = LookAtDevice();
  if (!look.open) return std::nullopt;
  // At least one read, even with nothing waiting: a terminal that was hung up
  // may say so only when it is read. After a large read, a whole chunk: the
  // bytes that follow may still be on their way to the terminal's buffer
  // when it is looked at, and be there once it is read.
  if (Tell(look)) readLeft_ = std::max(look.waiting, moreMayWait ? kReadChunk : 1);
  return InputsToReport(look);
}

std::span<const std::uint8_t> CCommunication::ReadReceived() {
  if (readLeft_ == 0) return {};
  const std::size_t asked = std::min(readLeft_, kReadChunk);
  const Intake chunk = ReadChunk(asked);
  readLeft_ = chunk.count < asked ? 0 : readLeft_ - asked;
  if (chunk.lost) {
    readLeft_ = 0;
    ReportLoss(chunk);
  }
  return std::span(received_).first(chunk.count);
}

std::optional<ModemInputs> CCommunication::LookAtPort() {
  const Intake look = LookAtDevice();
  Tell(look);
  return InputsToReport(look);
}

std::optional<ModemInputs> CCommunication::InputsToReport(const Intake& look) {
  if (!look.ctsChanged && !look.modemLinesChanged) return std::nullopt;
  return look.inputs;
}

bool CCommunication::Tell(const Intake& look) {
  if (!look.open) return true;
  ReportInputs(look);
  if (!look.notice.empty()) SendStatusText(PortNoticeText(look.noticeName, look.notice));
  if (look.breakReceived) SendStatusText(BreakReceivedText(look.noticeName));
  if (look.lost) {
    ReportLoss(look);
    return false;
  }
  return !look.lineErrors;
}

bool CCommunication::FirstLookDue() {
  std::lock_guard lock(mutex_);
  return !inputsReported_;
}

CCommunication::Intake CCommunication::LookAtDevice() {
  std::unique_lock lock(mutex_);
  Intake intake;
  if (!device_) return intake;
  intake.open = true;
  const ModemInputs inputs = device_->ReadInputs();
  intake.inputs = inputs;
  intake.ctsChanged = !inputsReported_ || inputs.cts != lastInputs_.cts;
  intake.modemLinesChanged =
      !inputsReported_ || inputs.dsr != lastInputs_.dsr || inputs.dcd != lastInputs_.dcd || inputs.ri != lastInputs_.ri;
  inputsReported_ = true;
  lastInputs_ = inputs;
  DeviceQueue queue = device_->CheckQueue();
  intake.noticeName = name_;
  intake.notice = std::move(queue.notice);
  intake.breakReceived = queue.breakReceived;
  if (queue.status != DeviceStatus::kOk) {
    Lose(lock, intake, std::move(queue.reason));
    return intake;
  }
  intake.lineErrors = queue.newLineErrors;
  intake.waiting = queue.waiting;
  return intake;
}

void CCommunication::ReportInputs(const Intake& look) {
  if (look.ctsChanged) channel_.Send(CtsChanged{look.inputs.cts});
  if (look.modemLinesChanged) channel_.Send(ModemLinesChanged{look.inputs.dsr, look.inputs.dcd, look.inputs.ri});
}

CCommunication::Intake CCommunication::ReadChunk(std::size_t most) {
  std::unique_lock lock(mutex_);
  Intake intake;
  if (!device_) return intake;
  intake.open = true;
  DeviceRead read = device_->Read(std::span(received_).first(most));
  if (read.status != DeviceStatus::kOk) {
    Lose(lock, intake, std::move(read.reason));
    return intake;
  }
  intake.count = read.count;
  lastReadLarge_ = read.count >= kLargeRead;
  return intake;
}

// With the lock held: the device has hung up or failed. It is closed now, so
// the worker goes on as with a closed port instead of polling a dead one.
void CCommunication::Lose(std::unique_lock<std::mutex>& lock, Intake& intake, std::string reason) {
  intake.lost = true;
  intake.lostName = name_;
  intake.lostReason = reason.empty() ? "device lost" : std::move(reason);
  lost_ = true;
  if (reconnect_) {
    watched_ = true;
    announceReturn_ = true;
    nextLookMs_.reset();
    toldFailure_.reset();
  }
  const std::shared_ptr<SerialDevice> lost = Detach(lock);
}

void CCommunication::ReportLoss(const Intake& intake) {
  channel_.Send(PortStateChanged{PortState::kLost, {}, {}});
  SendStatusText(PortLostText(intake.lostName, intake.lostReason));
}

void CCommunication::SendStatusText(std::string text) {
  trelvani::SendStatusText(channel_, std::move(text));
}

}  // namespace trelvani
