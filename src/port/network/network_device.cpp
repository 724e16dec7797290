#include "port/network/network_device.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "port/network/net_socket.h"
#include "port/network/telnet_com_port.h"

namespace trelvani {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct Scheme {
  std::string_view prefix;
  NetworkPortKind kind;
};
constexpr Scheme kSchemes[] = {{"rfc2217://", NetworkPortKind::kRfc2217}, {"tcp://", NetworkPortKind::kRawTcp}};

const Scheme* SchemeOf(std::string_view name) {
  for (const Scheme& scheme : kSchemes) {
    if (name.size() >= scheme.prefix.size() &&
        std::equal(scheme.prefix.begin(), scheme.prefix.end(), name.begin(),
                   [](char wanted, char given) { return wanted == std::tolower(static_cast<unsigned char>(given)); })) {
      return &scheme;
    }
  }
  return nullptr;
}

std::optional<std::uint16_t> PortNumber(std::string_view digits) {
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (number == 0 || number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

// Received bytes are held while a setting's answer is awaited or a write
// waits for room; past this much the device stops reading until the worker
// has taken them (the server then waits).
constexpr std::size_t kMostHeld = std::size_t{1} << 20;
constexpr std::size_t kReadChunk = 4096;
// Answers and commands waiting for the server to read them: a few hundred
// bytes at most from a server that reads what it is sent.
constexpr std::size_t kMostOwed = std::size_t{64} << 10;

class NetworkSerialDevice final : public SerialDevice {
 public:
  NetworkSerialDevice(std::unique_ptr<NetSocket> socket, bool telnet) : socket_(std::move(socket)) {
    if (telnet) telnet_.emplace(SteadyClock::now());
  }

  // Sends the opening requests and waits for the server's answers (bounded).
  DeviceOutcome Start() {
    if (!telnet_) return {};
    QueueProtocol();
    if (const DeviceStatus sent = SendOwed(SteadyClock::now() + TelnetComPort::kAnswerTime);
        sent != DeviceStatus::kOk) {
      return Failure(sent);
    }
    AwaitAnswers();
    return gone_ ? Failure(gone_->status) : DeviceOutcome{};
  }

  DeviceOutcome Configure(const Dcb& dcb) override {
    if (!telnet_) return {};  // a raw port has no settings to take
    if (gone_) return Failure(gone_->status);
    if (!telnet_->ComPortAgreed()) return {DeviceStatus::kRefused, telnet_->TellComPortProblem()};
    telnet_->SendLineSettings(dcb, SteadyClock::now());
    QueueProtocol();
    if (const DeviceStatus sent = SendOwed(SteadyClock::now() + TelnetComPort::kAnswerTime);
        sent != DeviceStatus::kOk) {
      return Failure(sent);
    }
    AwaitAnswers();
    if (gone_) return Failure(gone_->status);
    if (std::string differing = telnet_->TakeDifferingAnswers(); !differing.empty()) {
      return {DeviceStatus::kRefused, std::move(differing)};
    }
    return {};
  }

  DeviceQueue CheckQueue() override {
    DeviceQueue queue;
    if (telnet_) {
      queue.notice = telnet_->TakeProblems(SteadyClock::now());
      queue.breakReceived = telnet_->TakeBreak();
    }
    const std::size_t held = held_.size() - heldFrom_;
    if (gone_ && held == 0) {
      queue.status = gone_->status;
      queue.reason = gone_->reason;
      return queue;
    }
    queue.waiting = held + socket_->Waiting();
    return queue;
  }

  DeviceRead Read(std::span<std::uint8_t> buffer) override {
    DeviceRead read;
    if (buffer.empty()) return read;
    if (heldFrom_ < held_.size()) return ReadHeld(buffer);
    if (gone_) return *gone_;
    // Answers owed to the server go before anything else.
    QueueProtocol();
    SendOwedNow();
    const SocketTransfer received = socket_->Receive(buffer);
    if (received.status != DeviceStatus::kOk) return Lose(received);
    read.count = telnet_ ? telnet_->DecodeInPlace(buffer.first(received.count)) : received.count;
    if (telnet_ && telnet_->Inputs() != reportedInputs_) inputsMoved_ = true;
    QueueProtocol();
    SendOwedNow();
    return read;
  }

  DeviceWrite Write(std::span<const std::uint8_t> bytes) override {
    const SteadyClock::time_point deadline = SteadyClock::now() + WriteTimeLimit(bytes.size());
    DeviceWrite result;
    if (gone_) {
      result.status = gone_->status;
      return result;
    }
    QueueProtocol();
    if (const DeviceStatus sent = SendOwed(deadline); sent != DeviceStatus::kOk) {
      result.status = sent;
      return result;
    }
    std::span<const std::uint8_t> wire = bytes;
    if (telnet_) {
      wire_.clear();
      telnet_->EncodeData(bytes, wire_);
      wire = wire_;
    }
    std::size_t sent = 0;
    result.status = SendAll(wire, sent, deadline);
    result.count = result.status == DeviceStatus::kOk ? bytes.size() : DataBytesIn(bytes, sent);
    if (result.status != DeviceStatus::kOk && telnet_) {
      // The bytes that did not go are dropped, as on a port whose write timed
      // out; but half an escape would change what the server reads next.
      if (const std::optional<std::uint8_t> completion = telnet_->CompletionAfterCut(wire.first(sent))) {
        owed_.push_back(*completion);
      }
    }
    return result;
  }

  ModemInputs ReadInputs() override {
    if (!telnet_) return {};
    reportedInputs_ = telnet_->Inputs();
    inputsMoved_ = false;
    return reportedInputs_;
  }
  // The server tells each change of the lines (NOTIFY-MODEMSTATE); a raw
  // port has none.
  InputChangeReport InputChanges() const override {
    return telnet_ ? InputChangeReport::kWakesWait : InputChangeReport::kNeverChange;
  }

  DeviceOutcome SetRts(bool on) override { return SendControl(&TelnetComPort::SendRts, on); }
  DeviceOutcome SetDtr(bool on) override { return SendControl(&TelnetComPort::SendDtr, on); }
  DeviceOutcome SetBreak(bool on) override { return SendControl(&TelnetComPort::SendBreak, on); }

  bool WaitReadable(std::chrono::milliseconds timeout) override {
    if (holding_.load() || inputsMoved_.load()) return true;
    return socket_->WaitReadable(timeout);
  }
  void InterruptWait() override { socket_->InterruptWait(); }
  void CancelWait() override {
    AbandonWrites();
    socket_->CancelWait();
  }
  // A write waits for room in slices of kAbandonPoll and looks at the flag
  // between them.
  void AbandonWrites() override { abandoned_ = true; }

 private:
  // A failure with its reason: how the connection ended, or why what is owed
  // to the server did not go.
  DeviceOutcome Failure(DeviceStatus status) const {
    if (gone_) return {gone_->status, gone_->reason};
    return {status, status == DeviceStatus::kAbandoned ? "the program is stopping"
                                                       : "the port server does not take what is sent"};
  }

  // The connection is over; the bytes held are still delivered first.
  DeviceRead Lose(DeviceStatus status, std::string reason) {
    DeviceRead lost;
    lost.status = status;
    lost.reason = std::move(reason);
    gone_ = lost;
    return lost;
  }
  DeviceRead Lose(const SocketTransfer& transfer) { return Lose(transfer.status, transfer.reason); }

  // Sent without waiting for the answer: a server that never confirms
  // modem control is reported once by CheckQueue, and never stalls the port.
  // A raw port has no modem lines and ignores the request.
  DeviceOutcome SendControl(void (TelnetComPort::*send)(bool, TelnetComPort::Clock::time_point), bool on) {
    if (!telnet_) return {};
    if (!gone_) {
      ((*telnet_).*send)(on, SteadyClock::now());
      QueueProtocol();
      SendOwedNow();
    }
    return gone_ ? Failure(gone_->status) : DeviceOutcome{};
  }

  DeviceRead ReadHeld(std::span<std::uint8_t> buffer) {
    DeviceRead read;
    read.count = std::min(buffer.size(), held_.size() - heldFrom_);
    std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(heldFrom_), read.count, buffer.begin());
    heldFrom_ += read.count;
    if (heldFrom_ == held_.size()) {
      held_.clear();
      heldFrom_ = 0;
      holding_ = false;
    }
    return read;
  }

  // Takes one chunk from the socket into the held bytes, while the owner
  // waits for something else (an answer, room to write).
  void Hold() {
    const std::size_t before = held_.size();
    held_.resize(before + kReadChunk);
    const SocketTransfer received = socket_->Receive(std::span(held_).subspan(before));
    std::size_t count = received.count;
    if (telnet_) count = telnet_->DecodeInPlace(std::span(held_).subspan(before, received.count));
    held_.resize(before + count);
    if (received.status != DeviceStatus::kOk) Lose(received);
    QueueProtocol();
    if (count > 0) holding_ = true;
    // A worker waiting on the socket would not see what was taken from it.
    if (count > 0 || gone_) socket_->InterruptWait();
  }

  bool MayHoldMore() const { return !gone_ && held_.size() - heldFrom_ < kMostHeld; }

  // Waits (bounded) until the server has answered what is awaited, holding
  // what arrives meanwhile.
  void AwaitAnswers() {
    for (SteadyClock::time_point now = SteadyClock::now(); telnet_->AwaitsAnswers(now) && !gone_;
         now = SteadyClock::now()) {
      const SocketReady ready = socket_->WaitForTransfer(MayHoldMore(), !owed_.empty(), kAnswerPoll);
      if (ready.readable && MayHoldMore()) Hold();
      if (ready.writable) SendOwedNow();
    }
  }

  // Past kMostOwed the server asks faster than it reads our answers (an
  // option storm): the connection is given up rather than memory.
  void QueueProtocol() {
    if (!telnet_) return;
    const std::vector<std::uint8_t> protocol = telnet_->TakeOutgoing();
    if (gone_) return;
    owed_.insert(owed_.end(), protocol.begin(), protocol.end());
    if (owed_.size() > kMostOwed) {
      owed_.clear();
      Lose(DeviceStatus::kFailed, "the port server sends Telnet requests faster than it reads the answers");
      socket_->InterruptWait();
    }
  }

  // Sends what the socket takes of the owed bytes without waiting.
  void SendOwedNow() {
    if (owed_.empty() || gone_) return;
    const SocketTransfer sent = socket_->Send(owed_);
    if (sent.status != DeviceStatus::kOk) {
      Lose(sent);
      return;
    }
    owed_.erase(owed_.begin(), owed_.begin() + static_cast<std::ptrdiff_t>(sent.count));
  }

  // Sends every owed byte by `deadline`. What is not sent stays owed: the
  // server's answers and commands must not be cut.
  DeviceStatus SendOwed(SteadyClock::time_point deadline) {
    std::size_t sent = 0;
    const DeviceStatus status = SendAll(owed_, sent, deadline);
    owed_.erase(owed_.begin(), owed_.begin() + static_cast<std::ptrdiff_t>(sent));
    return status;
  }

  // Sends `wire` whole, holding what arrives while the socket has no room,
  // until `deadline` (kTimedOut) or the connection ends (kGone). `sent` says
  // how many bytes went.
  DeviceStatus SendAll(std::span<const std::uint8_t> wire, std::size_t& sent, SteadyClock::time_point deadline) {
    sent = 0;
    while (sent < wire.size()) {
      if (gone_) return gone_->status;
      if (abandoned_) return DeviceStatus::kAbandoned;
      const SocketTransfer transfer = socket_->Send(wire.subspan(sent));
      if (transfer.status != DeviceStatus::kOk) return Lose(transfer).status;
      sent += transfer.count;
      if (sent == wire.size()) break;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (left.count() <= 0) return DeviceStatus::kTimedOut;
      const SocketReady ready = socket_->WaitForTransfer(MayHoldMore(), true, std::min(left, kAbandonPoll));
      if (ready.readable && MayHoldMore()) Hold();
    }
    return DeviceStatus::kOk;
  }

  // How many of `data` went out whole in the first `wireSent` bytes of their
  // encoding.
  std::size_t DataBytesIn(std::span<const std::uint8_t> data, std::size_t wireSent) const {
    if (!telnet_) return wireSent;
    std::vector<std::uint8_t> encoded;
    std::size_t count = 0;
    for (const std::uint8_t byte : data) {
      encoded.clear();
      telnet_->EncodeData(std::span(&byte, 1), encoded);
      if (encoded.size() > wireSent) break;
      wireSent -= encoded.size();
      ++count;
    }
    return count;
  }

  static constexpr std::chrono::milliseconds kAnswerPoll{50};
  static constexpr std::chrono::milliseconds kAbandonPoll{50};

  const std::unique_ptr<NetSocket> socket_;
  std::optional<TelnetComPort> telnet_;  // none for a raw TCP port
  std::vector<std::uint8_t> owed_;       // protocol bytes the server must get before any more data
  std::vector<std::uint8_t> wire_;       // the encoded bytes of one write
  std::vector<std::uint8_t> held_;       // data received while waiting, read before the socket
  std::size_t heldFrom_ = 0;
  // The lines a read decoded differ from those last read out: the reader
  // looks at once instead of waiting for the next byte.
  ModemInputs reportedInputs_;
  std::atomic<bool> inputsMoved_{false};
  std::atomic<bool> holding_{false};    // held bytes wait (read by WaitReadable on another thread)
  std::optional<DeviceRead> gone_;      // the connection ended: how
  std::atomic<bool> abandoned_{false};  // AbandonWrites, from any thread
};

OpenedDevice OpenFailure(DeviceStatus status, std::string reason) {
  OpenedDevice failure;
  failure.status = status;
  failure.reason = std::move(reason);
  return failure;
}

}  // namespace

bool IsNetworkPortName(std::string_view name) {
  return SchemeOf(name) != nullptr;
}

std::optional<NetworkPortAddress> ParseNetworkPortName(std::string_view name, std::string& error) {
  const Scheme* scheme = SchemeOf(name);
  if (scheme == nullptr) {
    error = "not a network port name (rfc2217://HOST:PORT or tcp://HOST:PORT)";
    return std::nullopt;
  }
  std::string_view rest = name.substr(scheme->prefix.size());
  NetworkPortAddress address;
  address.kind = scheme->kind;
  std::string_view portText;
  if (rest.find('@') != std::string_view::npos) {
    error = "user information (USER@) is not supported: write HOST:PORT";
    return std::nullopt;
  }
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || rest.substr(close + 1, 1) != ":") {
      error = "an IPv6 address is written [ADDRESS]:PORT";
      return std::nullopt;
    }
    address.host = std::string(rest.substr(1, close - 1));
    portText = rest.substr(close + 2);
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
      error = "the port number is missing (HOST:PORT)";
      return std::nullopt;
    }
    address.host = std::string(rest.substr(0, colon));
    portText = rest.substr(colon + 1);
    if (address.host.find(':') != std::string::npos) {
      error = "an IPv6 address is written [ADDRESS]:PORT";
      return std::nullopt;
    }
  }
  if (address.host.empty()) {
    error = "the host is missing (HOST:PORT)";
    return std::nullopt;
  }
  const std::optional<std::uint16_t> port = PortNumber(portText);
  if (!port) {
    error = "the port must be a number from 1 to 65535, not \"" + std::string(portText) + "\"";
    return std::nullopt;
  }
  address.port = *port;
  return address;
}

OpenedDevice OpenNetworkDevice(std::string_view name) {
  std::string error;
  const std::optional<NetworkPortAddress> address = ParseNetworkPortName(name, error);
  if (!address) return OpenFailure(DeviceStatus::kNotFound, error);
  ConnectedSocket connected = ConnectTcp(address->host, address->port, kNetworkConnectTimeout);
  if (!connected.socket) return OpenFailure(connected.status, std::move(connected.reason));
  auto device =
      std::make_unique<NetworkSerialDevice>(std::move(connected.socket), address->kind == NetworkPortKind::kRfc2217);
  const DeviceOutcome started = device->Start();
  if (started.status != DeviceStatus::kOk) return OpenFailure(started.status, started.reason);
  OpenedDevice opened;
  opened.device = std::move(device);
  return opened;
}

}  // namespace trelvani
