// Sending against a fake receiver: what goes out in each mode, a block sent
// again after a NAK, and each way a send ends early.
#include <gtest/gtest.h>

#include <set>

#include "support/temp_folder.h"
#include "transfer/fake_peer.h"

namespace trelvani {
namespace {

using testing::Bytes;
using testing::FakeRun;

// The number of a block written, or none for anything else (EOT, CAN).
std::optional<std::uint8_t> BlockNumber(const Bytes& written) {
  // The length is tested first, so an empty or very short write never has its bytes read as a
  // block header.
  if (written.size() > 3 && BlockDataSize(written[0])) return written[1];
  return std::nullopt;
}

bool IsEot(const Bytes& written) {
  return written == Bytes{kEot};
}

// A receiver that takes every sound block once, in order, and keeps its data;
// `refuse` may answer a block with something else than ACK.
struct FakeReceiver {
  // Has to match the start byte the test sends, because it decides how a block is verified and how
  // many bytes are cut off its end.
  BlockCheck check = BlockCheck::kCrc16;
  // An empty optional lets the normal answer through, while an optional that holds no bytes means
  // the receiver stays silent.
  std::function<std::optional<Bytes>(const Bytes& written)> refuse = [](const Bytes&) { return std::nullopt; };
  Bytes data;
  std::map<std::uint8_t, int> copies;  // how often each block number was written

  // The order matters: a copy is counted before `refuse` is asked, so refused copies show in
  // `copies`, but it is marked as taken only afterwards, so the repeat of a refused block still
  // has its data stored. A block that comes again after its ACK is acknowledged without being
  // stored twice. Numbers are one byte, so this works for transfers of up to 256 blocks.
  Bytes operator()(const Bytes& written) {
    const std::optional<std::uint8_t> number = BlockNumber(written);
    if (number) ++copies[*number];
    if (const std::optional<Bytes> answer = refuse(written)) return *answer;
    if (number && taken.insert(*number).second) {
      const Bytes body(written.begin() + 1, written.end());
      EXPECT_TRUE(BlockBodyIsSound(body, check)) << "block " << int{*number};
      // Drops the number and its complement in front and the check value at the end: of the 132
      // bytes in a short CRC body, 128 remain.
      data.insert(data.end(), body.begin() + 2, body.end() - static_cast<std::ptrdiff_t>(CheckSize(check)));
    }
    return testing::IsCancel(written) ? Bytes{} : Bytes{kAck};
  }
  std::set<std::uint8_t> taken;  // the blocks acknowledged
};

class TransferSendTest : public ::testing::Test {
 protected:
  // A file of `length` bytes in the test's folder; its path.
  std::string File(const std::string& name, std::size_t length) {
    // The bytes are remembered under the file's name for Contents; a second call with the same
    // name replaces both the file and the record.
    contents_[name] = testing::Counting(length);
    testing::WriteFile(folder_ / name, std::string(contents_[name].begin(), contents_[name].end()));
    return folder_ / name;
  }
  const Bytes& Contents(const std::string& name) { return contents_[name]; }

  // Sends `path` with XMODEM to `receiver`, started with `start`.
  TransferResult SendTo(FakeReceiver& receiver, std::uint8_t start, const std::string& path,
                        XmodemBlocks blocks = XmodemBlocks::kShort) {
    // The run is kept in the fixture so that a test can look at its writes and progress after the
    // send. It refers to the caller's receiver, which must live as long as the run is driven.
    run_ = std::make_unique<FakeRun>([&receiver](const Bytes& written) { return receiver(written); });
    // The start byte is queued before the send begins, because the sender waits for it before its
    // first block.
    run_->peer.SendFirst({start});
    return SendXmodem(run_->Context(), path, blocks);
  }

  testing::TempFolder folder_{"trelvani-transfer"};
  std::map<std::string, Bytes> contents_;
  std::unique_ptr<FakeRun> run_;
};

Bytes Padded(Bytes data, std::size_t length) {
  // Expects `length` to be no less than the data's size, since resize would cut longer data.
  data.resize(length, kPadding);
  return data;
}

// 300 bytes make blocks of 128, 128 and 44, the last padded with 84 bytes to give 384. The result
// still counts 300, the file's own bytes. The fourth write is the EOT.
TEST_F(TransferSendTest, TheReceiversStartChoosesCrcOrChecksumAndTheLastBlockIsPadded) {
  struct Case {
    std::uint8_t start;
    BlockCheck check;
  };
  for (const Case c : {Case{kCrcStart, BlockCheck::kCrc16}, Case{kNak, BlockCheck::kChecksum}}) {
    FakeReceiver receiver;
    receiver.check = c.check;
    const TransferResult result = SendTo(receiver, c.start, File("f.bin", 300));
    EXPECT_EQ(result.outcome, TransferOutcome::kCompleted);
    EXPECT_EQ(result.bytes, 300u);
    EXPECT_EQ(receiver.data, Padded(Contents("f.bin"), 384));
    const std::vector<Bytes>& writes = run_->peer.Writes();
    ASSERT_EQ(writes.size(), 4u);
    for (std::size_t block = 0; block < 3; ++block) EXPECT_EQ(writes[block].size(), 3 + 128 + CheckSize(c.check));
    EXPECT_TRUE(IsEot(writes[3]));
  }
}

// After two long blocks 200 bytes remain. They go out as 128 and 72, the latter with 56 bytes of
// padding; one more long block would have needed 824. On the wire a long block is 3 + 1024 + 2 =
// 1029 bytes and a short one 133.
TEST_F(TransferSendTest, OneKilobyteBlocksEndInShortOnesSoThePaddingStaysUnder128Bytes) {
  FakeReceiver receiver;
  const TransferResult result = SendTo(receiver, kCrcStart, File("f.bin", 2048 + 200), XmodemBlocks::kLong);
  EXPECT_EQ(result.outcome, TransferOutcome::kCompleted);
  EXPECT_EQ(receiver.data, Padded(Contents("f.bin"), 2048 + 256));
  std::vector<std::size_t> sizes;
  for (const Bytes& written : run_->peer.Writes()) sizes.push_back(written.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1029, 1029, 133, 133, 1}));
}

TEST_F(TransferSendTest, ABlockTheReceiverRefusesOnceIsSentAgain) {
  FakeReceiver receiver;
  bool refused = false;
  receiver.refuse = [&refused](const Bytes& written) -> std::optional<Bytes> {
    // An optional without a value also differs from 2, so the EOT takes this way out as well and
    // gets its normal ACK.
    if (BlockNumber(written) != 2 || refused) return std::nullopt;
    refused = true;
    return Bytes{kNak};
  };
  // 500 bytes make four blocks, 512 bytes with padding. Block 2 is written twice but stored once,
  // and the repeat shows as one retry in the progress.
  const TransferResult result = SendTo(receiver, kCrcStart, File("f.bin", 500));
  EXPECT_EQ(result.outcome, TransferOutcome::kCompleted);
  EXPECT_EQ(receiver.copies[2], 2);
  EXPECT_EQ(receiver.data, Padded(Contents("f.bin"), 512));
  ASSERT_FALSE(run_->progress.empty());
  EXPECT_EQ(run_->progress.back().retries, 1u);
  EXPECT_TRUE(run_->progress.back().fileDone);
}

// Each way a send ends before the file is across: how it ends, and whether
// the receiver was told with CAN CAN.
TEST_F(TransferSendTest, ASendEndsEarlyWithItsOwnOutcome) {
  struct Case {
    const char* what;
    std::function<void(FakeReceiver&, FakeRun&)> arrange;
    TransferOutcome outcome;
    bool cancelSent;
  };
  // The NAK goes to blocks only; other writes fall through to the receiver's normal answer.
  const auto nakEveryBlock = [](FakeReceiver& r, FakeRun&) {
    r.refuse = [](const Bytes& w) { return BlockNumber(w) ? std::optional<Bytes>(Bytes{kNak}) : std::nullopt; };
  };
  const auto cancelAtBlock2 = [](FakeReceiver& r, FakeRun&) {
    r.refuse = [](const Bytes& w) {
      return BlockNumber(w) == 2 ? std::optional<Bytes>(Bytes{kCan, kCan}) : std::nullopt;
    };
  };
  // The optional here holds a value without bytes, so nothing is sent back and the sender has to
  // run into its timeouts.
  const auto silentReceiver = [](FakeReceiver& r, FakeRun&) {
    r.refuse = [](const Bytes&) { return std::optional<Bytes>(Bytes{}); };
  };
  const Case cases[] = {
      {"a NAK storm", nakEveryBlock, TransferOutcome::kTooManyRetries, true},
      {"the receiver cancels", cancelAtBlock2, TransferOutcome::kPeerCancelled, false},
      {"the receiver falls silent", silentReceiver, TransferOutcome::kTooManyRetries, true},
      {"we cancel", [](FakeReceiver&, FakeRun& run) { run.peer.CancelAfterWrites(run.cancel, 2); },
       TransferOutcome::kCancelled, true},
      {"the port is lost", [](FakeReceiver&, FakeRun& run) { run.peer.LoseAfterWrites(2); }, TransferOutcome::kPortLost,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeReceiver receiver;
    // SendTo isn't used because it builds the run itself, while `arrange` needs the run before the
    // send starts.
    run_ = std::make_unique<FakeRun>([&receiver](const Bytes& written) { return receiver(written); });
    c.arrange(receiver, *run_);
    run_->peer.SendFirst({kCrcStart});
    // 1000 bytes make eight blocks, so a cancel or a lost port after two writes strikes well
    // before the end.
    const TransferResult result = SendXmodem(run_->Context(), File("f.bin", 1000), XmodemBlocks::kShort);
    EXPECT_EQ(result.outcome, c.outcome);
    // The result carries the bare name, although the send was given the whole path.
    EXPECT_EQ(result.file, "f.bin");
    const std::vector<Bytes>& writes = run_->peer.Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(testing::IsCancel(writes.back()), c.cancelSent);
  }
}

// The first copy counts as a try, so a block is repeated nine times at most.
TEST_F(TransferSendTest, TenTriesOfOneBlockAreTheLimit) {
  FakeReceiver receiver;
  receiver.refuse = [](const Bytes& w) { return BlockNumber(w) ? std::optional<Bytes>(Bytes{kNak}) : std::nullopt; };
  EXPECT_EQ(SendTo(receiver, kCrcStart, File("f.bin", 10)).outcome, TransferOutcome::kTooManyRetries);
  EXPECT_EQ(run_->peer.Writes().size(), 10u + 1u);  // ten copies of block 1, then the cancel
}

// No start byte is queued here, so the one write is the cancel that tells the receiver the sender
// has given up.
TEST_F(TransferSendTest, AReceiverThatNeverStartsIsGivenUpAfterAMinute) {
  FakeReceiver receiver;
  FakeRun run([&receiver](const Bytes& written) { return receiver(written); });
  const std::uint64_t started = run.peer.Clock().NowMs();
  const TransferResult result = SendXmodem(run.Context(), File("f.bin", 10), XmodemBlocks::kShort);
  EXPECT_EQ(result.outcome, TransferOutcome::kNoStart);
  EXPECT_GE(run.peer.Clock().NowMs() - started, 60000u);
  ASSERT_EQ(run.peer.Writes().size(), 1u);
  EXPECT_TRUE(testing::IsCancel(run.peer.Writes()[0]));
}

// The receiver is ready and asks for CRC, so the missing file is the one thing that holds the
// blocks back.
TEST_F(TransferSendTest, AFileThatCannotBeOpenedSendsNoBlock) {
  FakeReceiver receiver;
  const TransferResult result = SendTo(receiver, kCrcStart, folder_ / "missing.bin");
  EXPECT_EQ(result.outcome, TransferOutcome::kFileUnreadable);
  EXPECT_TRUE(receiver.copies.empty());
}

// A YMODEM receiver's side of the batch: ACK and 'C' after block 0 and after
// EOT, a plain ACK after a data block.
Bytes YmodemAnswer(const Bytes& written) {
  // The 'C' after block 0 asks for the file's data, and the one after EOT asks for the next block
  // 0. A data block whose number had wrapped round to 0 would be answered the same way, so this
  // suits short files only.
  if (BlockNumber(written) == 0 || written == Bytes{kEot}) return {kAck, kCrcStart};
  return BlockNumber(written) ? Bytes{kAck} : Bytes{};
}

// The seven writes are block 0, two data blocks and EOT for a.bin, then block 0 and EOT for b.txt,
// then the closing block 0. An empty file is announced with size 0 and has no data block at all.
TEST_F(TransferSendTest, AYmodemBatchAnnouncesEachFileAndEndsWithAnEmptyBlockZero) {
  FakeRun run(YmodemAnswer);
  run.peer.SendFirst({kCrcStart});
  const TransferResult result = SendYmodem(run.Context(), {File("a.bin", 1100), File("b.txt", 0)});
  EXPECT_EQ(result.outcome, TransferOutcome::kCompleted);
  EXPECT_EQ(result.files, 2u);
  EXPECT_EQ(result.bytes, 1100u);
  const std::vector<Bytes>& writes = run.peer.Writes();
  const auto blockZero = [](const std::string& text) {
    return EncodeBlock(0, Bytes(text.begin(), text.end()), BlockCheck::kCrc16, 0);
  };
  ASSERT_EQ(writes.size(), 7u);
  // The explicit length keeps the text from ending at its first NUL: 6 for the name and 5 for the
  // size.
  EXPECT_EQ(writes[0], blockZero(std::string("a.bin\0"
                                             "1100\0",
                                             11)));
  EXPECT_EQ(writes[1].size(), 1029u);  // 1100 bytes: a long block and a short one
  EXPECT_EQ(writes[2].size(), 133u);
  EXPECT_TRUE(IsEot(writes[3]));
  EXPECT_EQ(writes[4], blockZero(std::string("b.txt\0"
                                             "0\0",
                                             8)));
  EXPECT_TRUE(IsEot(writes[5]));
  EXPECT_EQ(writes[6], blockZero(""));
}

}  // namespace
}  // namespace trelvani
