// The receiving side's step, shared by XMODEM and YMODEM: ask for a block,
// take it when it is sound and the one expected, and ask again after a bad
// block or silence.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "transfer/peer_session.h"
#include "transfer/xmodem_block.h"

namespace trelvani {

// What the receiver sends while it waits for a block, and how long it waits.
enum class BlockPrompt {
  kStartOfTransfer,  // 'C' every 3 s, NAK (the checksum) after three unanswered; at most 60 s in all
  kStartOfFile,      // 'C' (NAK with the checksum) now and after each failed try
  kNextBlock,        // nothing now (the last ACK asked for it); NAK after each failed try
};

// A block taken, or the sender's EOT.
struct ArrivedBlock {
  bool end = false;                    // EOT: the sender has no more data
  std::span<const std::uint8_t> data;  // valid until the next Await
};

class BlockReceiver {
 public:
  explicit BlockReceiver(PeerSession& session) : session_(session) {}

  // Waits for block `expected` or EOT. A sound copy of the block before it
  // (our ACK was lost) is acknowledged again and passed over; a bad block or
  // kReplyWait of silence is a failed try, ten fail the transfer (at the
  // start of the transfer only the 60 s count); a sound block with another
  // number breaks the protocol. The caller acknowledges what it takes.
  ArrivedBlock Await(std::uint8_t expected, BlockPrompt prompt);

  void Acknowledge() { session_.WriteByte(kAck); }

 private:
  enum class Taken { kBlock, kEnd, kDuplicate, kBad, kNothing };
  Taken TakeFrame(std::uint8_t expected, std::uint64_t deadline);
  void Prompt(BlockPrompt prompt);
  std::span<const std::uint8_t> BlockData() const;

  PeerSession& session_;
  BlockCheck check_ = BlockCheck::kCrc16;
  int crcPrompts_ = 0;  // 'C's sent at the start of the transfer
  std::vector<std::uint8_t> body_;
};

}  // namespace trelvani
