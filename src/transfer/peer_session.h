// The part every transfer shares: reading the peer's bytes against a
// deadline on the transfer's clock, writing, watching the cancel flag and the
// peer's CAN CAN, counting and telling the progress.
//
// A lost port, a cancel or the peer's CAN may come at any read or write, deep
// inside a block's exchange; they end the transfer by throwing TransferEnded,
// which unwinds to the one place (RunTransfer) that tells the peer and gives
// the result, with the files closed by their owners on the way.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "transfer/transfer_outcome.h"

namespace trelvani {

// How long a side waits before it counts a try as failed, and how many tries
// one block gets.
inline constexpr std::chrono::milliseconds kStartLimit{60000};       // for the peer to start at all
inline constexpr std::chrono::milliseconds kReplyWait{10000};        // for an ACK or NAK, or for the next block
inline constexpr std::chrono::milliseconds kByteWait{1000};          // between two bytes of one block
inline constexpr std::chrono::milliseconds kStartPromptEvery{3000};  // a receiver repeats its start this often
inline constexpr int kTriesPerBlock = 10;

// Thrown to end the transfer early; see the header's comment.
struct TransferEnded {
  TransferOutcome outcome;
  std::string detail;
};

class PeerSession {
 public:
  explicit PeerSession(const TransferContext& context);

  // The next byte from the peer, or none when `wait` passed without one.
  // Ends the transfer on a cancel or a lost port.
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds wait);
  // Fills `bytes`, allowing `wait` between two bytes; false when the peer
  // fell silent first.
  bool ReadExact(std::span<std::uint8_t> bytes, std::chrono::milliseconds wait);
  // Reads what the peer still sends until it is silent for a second (at most
  // a few seconds), so that the rest of a bad block is not taken for a new one.
  void Drain();
  // True when the peer sends a second CAN right after the one just read.
  bool SecondCanFollows();

  void Write(std::span<const std::uint8_t> bytes);
  void WriteByte(std::uint8_t byte);
  // Tells the peer to stop (CAN CAN …), as far as the port still takes it.
  void SendCancel();
  // Lets what the peer still sends in (at most a second), so that our
  // cancel does not arrive glued to its last exchange.
  void SettleBeforeCancel();

  std::uint64_t NowMs() const { return context_.clock.NowMs(); }

  // The progress: a new file starts, bytes of it went across, a try failed.
  void StartFile(const std::string& name, std::uint64_t size);
  void AddBlock(std::uint64_t bytes);
  void AddRetry() { ++retries_; }
  void SetSize(std::uint64_t size) { progress_.size = size; }
  // The current file is done: told at once, and counted in the result.
  void FinishFile();

  TransferResult Result(TransferOutcome outcome, std::string detail) const;

 private:
  void ThrowIfCancelled() const;
  void Tell(bool fileDone);

  const TransferContext& context_;
  std::array<std::uint8_t, 4096> input_{};
  std::size_t inputStart_ = 0;
  std::size_t inputEnd_ = 0;
  std::uint64_t startMs_;
  std::uint64_t lastToldMs_;
  std::uint64_t retries_ = 0;
  std::uint64_t totalBytes_ = 0;  // of the files done
  std::uint32_t files_ = 0;
  TransferProgress progress_;
};

// Whether the transfer has a protocol whose peer is told of an early end.
enum class PeerCancel { kCanCan, kNone };

// Runs `body` (a whole transfer) and gives its result: the session's
// completed result, or how it ended early. With kCanCan an early end other
// than the peer's cancel or a lost port sends CAN CAN, so that the peer
// stops too.
TransferResult RunTransfer(const TransferContext& context, const std::function<void(PeerSession&)>& body,
                           PeerCancel peerCancel = PeerCancel::kCanCan);

}  // namespace trelvani
