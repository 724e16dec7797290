#include "transfer/peer_session.h"

#include <algorithm>

#include "transfer/xmodem_block.h"

namespace trelvani {
namespace {

// How long a drain may last at most: a peer that never falls silent must not
// hold the transfer.
constexpr std::chrono::milliseconds kLongestDrain{5000};
// How many CAN our cancel sends: more than two, so that one lost on the line
// or taken inside a block still leaves two in a row.
constexpr std::size_t kCancelLength = 8;
constexpr std::uint64_t kProgressEveryMs = 1000;
// Before our cancel the exchange in flight settles: the peer's answer to the
// block just sent (or the rest of the block it sends) is let in, until the
// line is quiet this long, or at most kLongestSettle. A CAN that arrives glued
// to a block is taken into the peer's buffer with it, and a peer that empties
// its input after the block (lrzsz does) never sees it.
constexpr std::chrono::milliseconds kSettleQuiet{250};
constexpr std::uint64_t kLongestSettleMs = 1000;

std::chrono::milliseconds MsUntil(std::uint64_t now, std::uint64_t deadline) {
  return std::chrono::milliseconds(deadline > now ? deadline - now : 0);
}

}  // namespace

PeerSession::PeerSession(const TransferContext& context)
    : context_(context), startMs_(context.clock.NowMs()), lastToldMs_(startMs_) {}

void PeerSession::ThrowIfCancelled() const {
  if (context_.cancel.load()) throw TransferEnded{TransferOutcome::kCancelled, ""};
}

std::optional<std::uint8_t> PeerSession::ReadByte(std::chrono::milliseconds wait) {
  const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(wait.count());
  while (inputStart_ == inputEnd_) {
    ThrowIfCancelled();
    const LinkRead read = context_.link.Read(input_, MsUntil(NowMs(), deadline));
    if (read.lost) throw TransferEnded{TransferOutcome::kPortLost, read.reason};
    inputStart_ = 0;
    inputEnd_ = read.count;
    if (read.count == 0 && NowMs() >= deadline) return std::nullopt;
  }
  return input_[inputStart_++];
}

bool PeerSession::ReadExact(std::span<std::uint8_t> bytes, std::chrono::milliseconds wait) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    if (inputStart_ == inputEnd_) {
      const std::optional<std::uint8_t> byte = ReadByte(wait);
      if (!byte) return false;
      bytes[filled++] = *byte;
      continue;
    }
    const std::size_t taken = std::min(bytes.size() - filled, inputEnd_ - inputStart_);
    std::copy_n(input_.begin() + static_cast<std::ptrdiff_t>(inputStart_), taken,
                bytes.begin() + static_cast<std::ptrdiff_t>(filled));
    inputStart_ += taken;
    filled += taken;
  }
  return true;
}

void PeerSession::Drain() {
  const std::uint64_t giveUpAt = NowMs() + static_cast<std::uint64_t>(kLongestDrain.count());
  while (NowMs() < giveUpAt && ReadByte(kByteWait)) {
  }
}

bool PeerSession::SecondCanFollows() {
  const std::optional<std::uint8_t> next = ReadByte(kByteWait);
  return next == kCan;
}

void PeerSession::Write(std::span<const std::uint8_t> bytes) {
  ThrowIfCancelled();
  const LinkWrite written = context_.link.Write(bytes);
  if (!written.written) throw TransferEnded{TransferOutcome::kPortLost, written.reason};
}

void PeerSession::WriteByte(std::uint8_t byte) {
  Write(std::span<const std::uint8_t>(&byte, 1));
}

void PeerSession::SettleBeforeCancel() {
  const std::uint64_t giveUpAt = NowMs() + kLongestSettleMs;
  std::array<std::uint8_t, 256> ignored{};
  while (NowMs() < giveUpAt) {
    const LinkRead read = context_.link.Read(ignored, kSettleQuiet);
    if (read.lost || read.count == 0) return;
  }
}

void PeerSession::SendCancel() {
  const std::array<std::uint8_t, kCancelLength> cancel = [] {
    std::array<std::uint8_t, kCancelLength> bytes{};
    bytes.fill(kCan);
    return bytes;
  }();
  context_.link.Write(cancel);
}

void PeerSession::StartFile(const std::string& name, std::uint64_t size) {
  progress_ = TransferProgress{};
  progress_.file = name;
  progress_.size = size;
  Tell(false);
}

void PeerSession::AddBlock(std::uint64_t bytes) {
  progress_.bytes += bytes;
  ++progress_.blocks;
  if (NowMs() - lastToldMs_ >= kProgressEveryMs) Tell(false);
}

void PeerSession::FinishFile() {
  totalBytes_ += progress_.bytes;
  ++files_;
  Tell(true);
}

void PeerSession::Tell(bool fileDone) {
  const std::uint64_t now = NowMs();
  lastToldMs_ = now;
  if (!context_.progress) return;
  progress_.retries = retries_;
  progress_.fileDone = fileDone;
  const double seconds = static_cast<double>(now - startMs_) / 1000.0;
  const std::uint64_t bytes = totalBytes_ + (fileDone ? 0 : progress_.bytes);
  progress_.bytesPerSecond = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  context_.progress(progress_);
}

TransferResult PeerSession::Result(TransferOutcome outcome, std::string detail) const {
  TransferResult result;
  result.outcome = outcome;
  result.file = progress_.file;
  result.detail = std::move(detail);
  result.bytes = totalBytes_;
  result.files = files_;
  result.seconds = static_cast<double>(NowMs() - startMs_) / 1000.0;
  return result;
}

TransferResult RunTransfer(const TransferContext& context, const std::function<void(PeerSession&)>& body,
                           PeerCancel peerCancel) {
  PeerSession session(context);
  try {
    body(session);
    return session.Result(TransferOutcome::kCompleted, "");
  } catch (const TransferEnded& ended) {
    if (peerCancel == PeerCancel::kCanCan && ended.outcome == TransferOutcome::kCancelled) session.SettleBeforeCancel();
    if (peerCancel == PeerCancel::kCanCan && ended.outcome != TransferOutcome::kPeerCancelled &&
        ended.outcome != TransferOutcome::kPortLost) {
      session.SendCancel();
    }
    return session.Result(ended.outcome, ended.detail);
  }
}

}  // namespace trelvani
