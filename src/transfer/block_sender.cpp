/*
 * Sends blocks and EOT by one rule: write the frame, wait for the answer, and repeat it until an
 * ACK comes or the tries run out. AwaitReceiverStart must come first, because the check it returns
 * shapes the blocks that follow. SendFileData draws its data from FileBlocks, which reads ahead so
 * that it knows when the end of the file is near. A cancel from the peer, silence or a read error
 * ends the transfer by throwing TransferEnded.
 */
#include "transfer/block_sender.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace trelvani {
namespace {

// More left than this goes in a long block; less in short ones.
constexpr std::size_t kLongBlockThreshold = kLongBlock - kShortBlock;

enum class Reply { kAck, kNak };

// The receiver's answer to what was just sent; silence for kReplyWait is a NAK.
Reply AwaitReply(PeerSession& session) {
  // Set once, so stray bytes passed over in the loop cannot stretch the wait.
  const std::uint64_t deadline = session.NowMs() + static_cast<std::uint64_t>(kReplyWait.count());
  for (;;) {
    const std::uint64_t now = session.NowMs();
    if (now >= deadline) return Reply::kNak;
    const std::optional<std::uint8_t> byte = session.ReadByte(std::chrono::milliseconds(deadline - now));
    if (!byte || *byte == kNak) return Reply::kNak;
    if (*byte == kAck) return Reply::kAck;
    if (*byte == kCan && session.SecondCanFollows()) throw TransferEnded{TransferOutcome::kPeerCancelled, ""};
  }
}

void SendUntilAcknowledged(PeerSession& session, std::span<const std::uint8_t> frame) {
  for (int tries = 0; tries < kTriesPerBlock; ++tries) {
    // Only repeats count as retries: a block that fails all ten tries adds nine.
    if (tries > 0) session.AddRetry();
    session.Write(frame);
    if (AwaitReply(session) == Reply::kAck) return;
  }
  throw TransferEnded{TransferOutcome::kTooManyRetries, ""};
}

// A file read a long block ahead, handed out a block at a time.
class FileBlocks {
 public:
  // The file is borrowed: it is read from its current position and not closed here.
  FileBlocks(std::FILE* file, bool longBlocks) : file_(file), longBlocks_(longBlocks) {}

  // The next block's data; empty at the end of the file.
  std::span<const std::uint8_t> Next() {
    // The span returned points into buffer_, and this call overwrites it, so a block must be done
    // with before the next is asked for.
    Refill();
    const std::size_t available = end_ - start_;
    // With 900 bytes left one long block goes out with 124 of padding; with 896 left, seven full
    // short blocks do.
    const std::size_t size =
        longBlocks_ && available > kLongBlockThreshold ? available : std::min(available, kShortBlock);
    const std::span<const std::uint8_t> block(buffer_.data() + start_, size);
    start_ += size;
    return block;
  }

 private:
  void Refill() {
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= start_;
    start_ = 0;
    // Reads until the buffer is full or the file ends, so less than a full buffer in Next means
    // these are the file's last bytes.
    while (end_ < buffer_.size() && !std::feof(file_)) {
      end_ += std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
      if (std::ferror(file_)) throw TransferEnded{TransferOutcome::kFileUnreadable, std::strerror(errno)};
    }
  }

  std::FILE* file_;
  bool longBlocks_;
  std::array<std::uint8_t, kLongBlock> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

BlockCheck AwaitReceiverStart(PeerSession& session) {
  const std::uint64_t deadline = session.NowMs() + static_cast<std::uint64_t>(kStartLimit.count());
  for (;;) {
    const std::uint64_t now = session.NowMs();
    if (now >= deadline) throw TransferEnded{TransferOutcome::kNoStart, ""};
    const std::optional<std::uint8_t> byte = session.ReadByte(std::chrono::milliseconds(deadline - now));
    // An empty result equals none of these bytes, so a read that timed out goes round to the
    // deadline check.
    if (byte == kCrcStart) return BlockCheck::kCrc16;
    if (byte == kNak) return BlockCheck::kChecksum;
    if (byte == kCan && session.SecondCanFollows()) throw TransferEnded{TransferOutcome::kPeerCancelled, ""};
  }
}

void SendBlock(PeerSession& session, std::uint8_t number, std::span<const std::uint8_t> data, BlockCheck check,
               std::uint8_t padding) {
  const std::vector<std::uint8_t> frame = EncodeBlock(number, data, check, padding);
  SendUntilAcknowledged(session, frame);
}

void SendFileData(PeerSession& session, std::FILE* file, BlockCheck check, bool longBlocks) {
  FileBlocks blocks(file, longBlocks);
  std::uint8_t number = 1;
  for (std::span<const std::uint8_t> data = blocks.Next(); !data.empty(); data = blocks.Next()) {
    // The number wraps from 255 to 0, as the protocol's one-byte block number does. An empty file
    // sends no block at all.
    SendBlock(session, number++, data, check);
    // Counts a block only once it is acknowledged, and without its padding.
    session.AddBlock(data.size());
  }
}

void SendEndOfFile(PeerSession& session) {
  const std::uint8_t eot = kEot;
  // EOT goes out as a frame of one byte, so a receiver that answers the first one with NAK gets it
  // again.
  SendUntilAcknowledged(session, std::span<const std::uint8_t>(&eot, 1));
}

}  // namespace trelvani
