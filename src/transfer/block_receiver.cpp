/*
 * Receives one block at a time for a caller that acknowledges what it takes. TakeFrame reads and
 * classifies a single frame, and Await decides what follows: return it, acknowledge a repeat, or
 * prompt again. The check mode and the count of prompts last as long as the receiver, so a
 * fallback to the checksum holds for all later blocks. Failures that end the transfer leave as
 * TransferEnded.
 */
#include "transfer/block_receiver.h"

namespace trelvani {
namespace {

// A sender that does not answer three 'C's may know only the checksum.
constexpr int kCrcPromptsBeforeChecksum = 3;

}  // namespace

void BlockReceiver::Prompt(BlockPrompt prompt) {
  if (prompt == BlockPrompt::kNextBlock) {
    session_.WriteByte(kNak);
    return;
  }
  // The first three prompts send 'C'; the fourth finds the count at 3, switches to the checksum
  // and sends NAK.
  if (prompt == BlockPrompt::kStartOfTransfer && check_ == BlockCheck::kCrc16 &&
      crcPrompts_++ >= kCrcPromptsBeforeChecksum) {
    check_ = BlockCheck::kChecksum;
  }
  session_.WriteByte(check_ == BlockCheck::kCrc16 ? kCrcStart : kNak);
}

BlockReceiver::Taken BlockReceiver::TakeFrame(std::uint8_t expected, std::uint64_t deadline) {
  for (;;) {
    const std::uint64_t now = session_.NowMs();
    if (now >= deadline) return Taken::kNothing;
    const std::optional<std::uint8_t> header = session_.ReadByte(std::chrono::milliseconds(deadline - now));
    if (!header) return Taken::kNothing;
    if (*header == kEot) return Taken::kEnd;
    if (*header == kCan && session_.SecondCanFollows()) throw TransferEnded{TransferOutcome::kPeerCancelled, ""};
    const std::optional<std::size_t> size = BlockDataSize(*header);
    if (!size) continue;  // noise between blocks
    body_.resize(2 + *size + CheckSize(check_));
    // The deadline covers only the header; once a block has begun, its bytes have their own
    // kByteWait.
    if (!session_.ReadExact(body_, kByteWait) || !BlockBodyIsSound(body_, check_)) return Taken::kBad;
    if (body_[0] == expected) return Taken::kBlock;
    // The cast makes the number wrap: when 0 is expected, the block before it is 255.
    if (body_[0] == static_cast<std::uint8_t>(expected - 1)) return Taken::kDuplicate;
    throw TransferEnded{TransferOutcome::kProtocolError,
                        "block " + std::to_string(body_[0]) + " came instead of " + std::to_string(expected)};
  }
}

ArrivedBlock BlockReceiver::Await(std::uint8_t expected, BlockPrompt prompt) {
  // Until the sender starts, only the time counts; a bad first block shows it
  // has, and from then on each block has its ten tries.
  bool awaitingStart = prompt == BlockPrompt::kStartOfTransfer;
  const std::uint64_t startedMs = session_.NowMs();
  if (prompt != BlockPrompt::kNextBlock) Prompt(prompt);
  for (int failures = 0;;) {
    const auto tryLength = awaitingStart ? kStartPromptEvery : kReplyWait;
    const Taken taken = TakeFrame(expected, session_.NowMs() + static_cast<std::uint64_t>(tryLength.count()));
    if (taken == Taken::kBlock) return {false, BlockData()};
    if (taken == Taken::kEnd) return {true, {}};
    if (taken == Taken::kDuplicate && !awaitingStart) {
      // A repeat costs no try and gets a fresh wait, as the sender is alive and only missed our
      // ACK.
      Acknowledge();
      continue;
    }
    if (taken == Taken::kBad) {
      // What is left of the bad block must go first, or its data could be read as a header.
      session_.Drain();
      awaitingStart = false;
      // From here a NAK asks for the block again, and the check mode can no longer change.
      prompt = BlockPrompt::kNextBlock;
    }
    if (awaitingStart) {
      if (session_.NowMs() - startedMs >= static_cast<std::uint64_t>(kStartLimit.count())) {
        throw TransferEnded{TransferOutcome::kNoStart, ""};
      }
    } else {
      session_.AddRetry();
      if (++failures >= kTriesPerBlock) throw TransferEnded{TransferOutcome::kTooManyRetries, ""};
    }
    Prompt(prompt);
  }
}

// Leaves out the two number bytes and the check: of 132 bytes with a CRC-16, the 128 from index 2.
// Padding stays in.
std::span<const std::uint8_t> BlockReceiver::BlockData() const {
  return std::span<const std::uint8_t>(body_).subspan(2, body_.size() - 2 - CheckSize(check_));
}

}  // namespace trelvani
