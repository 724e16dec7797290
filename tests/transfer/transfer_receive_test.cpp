// Receiving from a fake sender: what the receiver asks for, a bad block asked
// for again, YMODEM's names and sizes, and each way a receive ends early
// without leaving a file under the wanted name.
#include <gtest/gtest.h>

#include <set>

#include "transfer/fake_peer.h"

namespace trelvani {
namespace {

using testing::Bytes;
using testing::FakeRun;
using testing::MemoryFiles;

// One thing the fake sender sends: a block or EOT, sent on the receiver's ACK
// of the one before, or only on its next 'C' or NAK when `afterPrompt`.
struct Frame {
  Bytes bytes;
  // Keeps a frame from going out twice where the receiver writes an ACK and then a 'C': otherwise
  // the ACK would release the frame and the 'C' would repeat it.
  bool afterPrompt = false;
};

// A sender that goes through its frames as the receiver acknowledges them and
// sends the current one again on a 'C' or NAK. Frames listed in `corruptOnce`
// go out damaged the first time, those in `corruptAlways` every time.
struct FakeSender {
  explicit FakeSender(std::vector<Frame> sent = {}) : frames(std::move(sent)) {}

  std::vector<Frame> frames;
  // Positions in `frames`, counted from 0, not block numbers: in a plain XMODEM run, 1 is block 2.
  std::set<std::size_t> corruptOnce;
  std::set<std::size_t> corruptAlways;
  // When false, a 'C' gets no answer and the sender waits for a NAK, like an old sender that knows
  // only checksums.
  bool answersCrcStart = true;
  // The frame now being sent or waited for. It moves on with an ACK and reaches the size of
  // `frames` once the last one is acknowledged.
  std::size_t next = 0;

  Bytes operator()(const Bytes& written) {
    const std::uint8_t last = written.back();
    if (last == kAck) {
      // The step forward happens even when the next frame has to wait, so the prompt that follows
      // finds the right frame.
      if (++next >= frames.size() || frames[next].afterPrompt) return {};
      return Current();
    }
    // The range check makes a sender without frames, or one that is through with them, stay
    // silent. A cancel from the receiver matches neither branch and gets no answer.
    if (last == kNak || (last == kCrcStart && answersCrcStart)) return next < frames.size() ? Current() : Bytes{};
    return {};
  }

  Bytes Current() {
    Bytes frame = frames[next].bytes;
    // erase returns 1 the first time and removes the entry, so the repeat goes out undamaged. The
    // flip is made on a copy, in the middle of the frame: at index 66 of a 133-byte block, which
    // is a data byte the check must catch.
    if (corruptAlways.count(next) != 0 || corruptOnce.erase(next) != 0) frame[frame.size() / 2] ^= 0x01;
    return frame;
  }
};

Frame Block(std::uint8_t number, const Bytes& data, BlockCheck check = BlockCheck::kCrc16, bool afterPrompt = false) {
  return {EncodeBlock(number, data, check), afterPrompt};
}
Frame Eot() {
  return {{kEot}};
}
Frame BlockZero(const std::string& text, bool afterPrompt = false) {
  // Block 0 is filled up with zeros rather than the padding byte, so the text after the name and
  // size reads as empty.
  return {EncodeBlock(0, Bytes(text.begin(), text.end()), BlockCheck::kCrc16, 0), afterPrompt};
}

struct Received {
  TransferResult result;
  std::vector<Bytes> writes;
};

Received ReceiveXmodemFrom(
    FakeSender& sender, MemoryFiles& files, const std::function<void(FakeRun&)>& arrange = [](FakeRun&) {}) {
  // The sender is captured by reference, so its position and its damage lists change in the
  // caller's object.
  FakeRun run([&sender](const Bytes& written) { return sender(written); });
  arrange(run);
  const TransferResult result = ReceiveXmodem(run.Context(), files, "dump.bin");
  return {result, run.peer.Writes()};
}

std::vector<std::uint8_t> FirstBytes(const std::vector<Bytes>& writes) {
  std::vector<std::uint8_t> firsts;
  // The first byte is enough to tell 'C', NAK, ACK and CAN apart. It relies on no write being
  // empty.
  for (const Bytes& written : writes) firsts.push_back(written.front());
  return firsts;
}

Bytes Concatenated(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The 'C' brings block 1, its ACK block 2, the next ACK the EOT, and the last ACK answers that.
// XMODEM carries no file length, so the receiver can't tell the 125 padding bytes after {1, 2, 3}
// from data and keeps them.
TEST(TransferReceiveTest, XmodemAsksForCrcAndKeepsThePadding) {
  const Bytes first = testing::Counting(128);
  const Bytes last = {1, 2, 3};
  FakeSender sender({Block(1, first), Block(2, last), Eot()});
  MemoryFiles files;
  const Received received = ReceiveXmodemFrom(sender, files);
  EXPECT_EQ(received.result.outcome, TransferOutcome::kCompleted);
  EXPECT_EQ(FirstBytes(received.writes), (Bytes{kCrcStart, kAck, kAck, kAck}));
  Bytes padded = last;
  padded.resize(128, kPadding);
  EXPECT_EQ(files.Files().at("dump.bin").bytes, Concatenated(first, padded));
  EXPECT_TRUE(files.Files().at("dump.bin").kept);
}

// Three unanswered 'C's come before the NAK that switches to checksums. The two ACKs are for the
// block and for EOT; 1024 bytes fill one long block, so there is no padding to expect.
TEST(TransferReceiveTest, ASenderThatIgnoresCGetsNakAndTheChecksum) {
  const Bytes data = testing::Counting(1024);
  FakeSender sender({Block(1, data, BlockCheck::kChecksum), Eot()});
  sender.answersCrcStart = false;
  MemoryFiles files;
  const Received received = ReceiveXmodemFrom(sender, files);
  EXPECT_EQ(received.result.outcome, TransferOutcome::kCompleted);
  EXPECT_EQ(FirstBytes(received.writes), (Bytes{kCrcStart, kCrcStart, kCrcStart, kNak, kAck, kAck}));
  EXPECT_EQ(files.Files().at("dump.bin").bytes, data);
}

TEST(TransferReceiveTest, ABlockDamagedOnceIsAskedForAgain) {
  const Bytes data = testing::Counting(256);
  FakeSender sender(
      {Block(1, Bytes(data.begin(), data.begin() + 128)), Block(2, Bytes(data.begin() + 128, data.end())), Eot()});
  // Index 1 is block 2, hence the NAK after the first ACK. The repeat is sound and gets its own
  // ACK.
  sender.corruptOnce = {1};
  MemoryFiles files;
  const Received received = ReceiveXmodemFrom(sender, files);
  EXPECT_EQ(received.result.outcome, TransferOutcome::kCompleted);
  EXPECT_EQ(FirstBytes(received.writes), (Bytes{kCrcStart, kAck, kNak, kAck, kAck}));
  EXPECT_EQ(files.Files().at("dump.bin").bytes, data);
}

// A sender repeats a block when the ACK for it was lost. The receiver has to acknowledge the copy
// or the sender would never move on, but writing it again would put the same 128 bytes into the
// file twice.
TEST(TransferReceiveTest, ADuplicateBlockIsAcknowledgedAndNotWrittenTwice) {
  const Bytes data = testing::Counting(128);
  FakeSender sender({Block(1, data), Block(1, data), Eot()});
  MemoryFiles files;
  const Received received = ReceiveXmodemFrom(sender, files);
  EXPECT_EQ(received.result.outcome, TransferOutcome::kCompleted);
  EXPECT_EQ(files.Files().at("dump.bin").bytes, data);
}

// Each way a receive ends before the file is complete: how it ends, whether
// the sender was told with CAN CAN, and that nothing is kept.
TEST(TransferReceiveTest, AReceiveEndsEarlyAndKeepsNoFile) {
  struct Case {
    const char* what;
    std::function<void(FakeSender&, MemoryFiles&, FakeRun&)> arrange;
    TransferOutcome outcome;
    bool cancelSent;
  };
  const Case cases[] = {
      {"block 2 always damaged", [](FakeSender& s, MemoryFiles&, FakeRun&) { s.corruptAlways = {1}; },
       TransferOutcome::kTooManyRetries, true},
      {"the sender cancels",
       [](FakeSender& s, MemoryFiles&, FakeRun&) {
         // The two CANs go out in place of block 2, as the answer to the ACK of block 1.
         s.frames[1] = {{kCan, kCan}};
       },
       TransferOutcome::kPeerCancelled, false},
      {"the sender falls silent", [](FakeSender& s, MemoryFiles&, FakeRun&) { s.frames.resize(1); },
       TransferOutcome::kTooManyRetries, true},
      {"a block out of sequence", [](FakeSender& s, MemoryFiles&, FakeRun&) { s.frames[1] = Block(5, {1}); },
       TransferOutcome::kProtocolError, true},
      {"we cancel", [](FakeSender&, MemoryFiles&, FakeRun& run) { run.peer.CancelAfterWrites(run.cancel, 2); },
       TransferOutcome::kCancelled, true},
      {"the port is lost", [](FakeSender&, MemoryFiles&, FakeRun& run) { run.peer.LoseAfterWrites(2); },
       TransferOutcome::kPortLost, false},
      {"the disk fills", [](FakeSender&, MemoryFiles& f, FakeRun&) { f.FillDiskAt(200); }, TransferOutcome::kDiskFull,
       true},
      {"the sender never starts", [](FakeSender& s, MemoryFiles&, FakeRun&) { s.frames.clear(); },
       TransferOutcome::kNoStart, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSender sender({Block(1, testing::Counting(128)), Block(2, testing::Counting(128)), Eot()});
    MemoryFiles files;
    FakeRun run([&sender](const Bytes& written) { return sender(written); });
    // The changes must come before the receive starts. Two writes are the first 'C' and the ACK of
    // block 1, so the cancel and the lost port strike with block 1 already taken. The disk limit
    // of 200 falls inside block 2, which would bring the file to 256 bytes.
    c.arrange(sender, files, run);
    const TransferResult result = ReceiveXmodem(run.Context(), files, "dump.bin");
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.file, "dump.bin");
    ASSERT_FALSE(run.peer.Writes().empty());
    // No cancel is written when the sender has already cancelled or when the port is gone.
    EXPECT_EQ(testing::IsCancel(run.peer.Writes().back()), c.cancelSent);
    // The file may be missing or present without being kept; both are fine. The count comes first
    // because at() throws for an unknown name.
    EXPECT_FALSE(files.Files().count("dump.bin") != 0 && files.Files().at("dump.bin").kept);
  }
}

// The time is read from the peer's clock, the one the receiver runs on. After three 'C's the
// prompt turns to NAK, and the receiver gives up no sooner than 60 seconds after it started.
TEST(TransferReceiveTest, ASilentSenderIsPromptedWithCThenNakForAMinute) {
  FakeSender sender;
  MemoryFiles files;
  FakeRun run([&sender](const Bytes& written) { return sender(written); });
  const std::uint64_t started = run.peer.Clock().NowMs();
  EXPECT_EQ(ReceiveXmodem(run.Context(), files, "dump.bin").outcome, TransferOutcome::kNoStart);
  EXPECT_GE(run.peer.Clock().NowMs() - started, 60000u);
  const Bytes firsts = FirstBytes(run.peer.Writes());
  // The comparison below takes the first four entries, so the list must be long enough before its
  // iterators are formed.
  ASSERT_GT(firsts.size(), 5u);
  EXPECT_EQ(Bytes(firsts.begin(), firsts.begin() + 4), (Bytes{kCrcStart, kCrcStart, kCrcStart, kNak}));
}

// The name is checked before the first prompt, so no 'C' or NAK goes out and a sender isn't set
// going for a file that can't be stored.
TEST(TransferReceiveTest, AnExistingFileIsNeitherReplacedNorAskedFor) {
  FakeSender sender({Block(1, {1}), Eot()});
  MemoryFiles files;
  files.AddExisting("dump.bin");
  const Received received = ReceiveXmodemFrom(sender, files);
  EXPECT_EQ(received.result.outcome, TransferOutcome::kFileExists);
  EXPECT_TRUE(files.Files().at("dump.bin").bytes.empty());
  for (const Bytes& written : received.writes) EXPECT_TRUE(testing::IsCancel(written));
}

// A batch of two files: block 0 of each, its data after the receiver's 'C',
// EOT, and the empty block 0 that ends the batch.
std::vector<Frame> TwoFileBatch(const Bytes& a, const Bytes& b) {
  // The lengths are given because the text contains NULs: 6 + 5 = 11 here and 6 + 21 = 27 for
  // b.txt. The literals are split after \0 because the digits that follow would otherwise be read
  // as part of the octal escape. Of the 1100 bytes, 1024 fill block 1 and 76 go into block 2.
  return {BlockZero(std::string("a.bin\0"
                                "1100\0",
                                11)),
          Block(1, Bytes(a.begin(), a.begin() + 1024), BlockCheck::kCrc16, true),
          Block(2, Bytes(a.begin() + 1024, a.end())),
          Eot(),
          BlockZero(std::string("b.txt\0"
                                "5 14511466452 100644\0",
                                27),
                    true),
          Block(1, b, BlockCheck::kCrc16, true),
          Eot(),
          BlockZero("", true)};
}

// The blocks bring 1152 bytes for a.bin and 128 for b.txt, which the announced sizes cut to 1100
// and 5, together 1105. A 'C' is due before each block 0 and again before each file's data, which
// makes four, the last one fetching the empty block 0.
TEST(TransferReceiveTest, YmodemKeepsEachFileUnderItsNameCutToItsSize) {
  const Bytes a = testing::Counting(1100);
  const Bytes b = {'h', 'e', 'l', 'l', 'o'};
  FakeSender sender(TwoFileBatch(a, b));
  MemoryFiles files;
  FakeRun run([&sender](const Bytes& written) { return sender(written); });
  const TransferResult result = ReceiveYmodem(run.Context(), files);
  EXPECT_EQ(result.outcome, TransferOutcome::kCompleted);
  EXPECT_EQ(result.files, 2u);
  EXPECT_EQ(result.bytes, 1105u);
  EXPECT_EQ(files.Files().at("a.bin").bytes, a);
  EXPECT_EQ(files.Files().at("b.txt").bytes, b);
  EXPECT_EQ(FirstBytes(run.peer.Writes()), (Bytes{kCrcStart, kAck, kCrcStart, kAck, kAck, kAck, kCrcStart, kAck,
                                                  kCrcStart, kAck, kAck, kCrcStart, kAck}));
}

TEST(TransferReceiveTest, AYmodemNameThatLeavesTheFolderIsRefusedBeforeAnythingIsWritten) {
  for (const char* name : {"../x", "/etc/x", "sub/x", "..", "a\\b", "C:x"}) {
    SCOPED_TRACE(name);
    // The NULs are appended as single characters; as string literals they would add nothing, since
    // a literal's text ends at its first NUL.
    const std::string header = std::string(name) + '\0' + "5" + '\0';
    FakeSender sender({BlockZero(header), Block(1, {1, 2, 3, 4, 5}, BlockCheck::kCrc16, true), Eot()});
    MemoryFiles files;
    FakeRun run([&sender](const Bytes& written) { return sender(written); });
    const TransferResult result = ReceiveYmodem(run.Context(), files);
    EXPECT_EQ(result.outcome, TransferOutcome::kHostileName);
    EXPECT_EQ(result.file, name);
    // The refusal has to come before the file is created, so not even an unfinished entry may show
    // up.
    EXPECT_TRUE(files.Files().empty());
    EXPECT_TRUE(testing::IsCancel(run.peer.Writes().back()));
  }
}

// The taken name is the first of the two, and the batch stops there: b.txt is never created, and
// the existing a.bin keeps its empty content.
TEST(TransferReceiveTest, AYmodemFileWhoseNameIsTakenEndsTheBatch) {
  FakeSender sender(TwoFileBatch(testing::Counting(1100), {1, 2, 3, 4, 5}));
  MemoryFiles files;
  files.AddExisting("a.bin");
  FakeRun run([&sender](const Bytes& written) { return sender(written); });
  EXPECT_EQ(ReceiveYmodem(run.Context(), files).outcome, TransferOutcome::kFileExists);
  EXPECT_TRUE(files.Files().at("a.bin").bytes.empty());
  EXPECT_EQ(files.Files().count("b.txt"), 0u);
}

TEST(TransferReceiveTest, ProgressIsToldAboutOnceASecondAndAtTheEnd) {
  // 40 blocks, each taking 100 ms of the peer's time to arrive.
  std::vector<Frame> frames;
  for (std::uint8_t n = 1; n <= 40; ++n) frames.push_back(Block(n, testing::Counting(128)));
  frames.push_back(Eot());
  FakeSender sender(frames);
  MemoryFiles files;
  FakeRun* running = nullptr;
  // The callback needs the run that is being built from it, so it goes through a pointer. That
  // pointer is set before the receive, and so before the first write calls the lambda.
  FakeRun run([&sender, &running](const Bytes& written) {
    // 42 writes (the 'C', 40 ACKs and the ACK of EOT) make 4.2 seconds on the fake clock.
    running->peer.Clock().Advance(std::chrono::milliseconds(100));
    return sender(written);
  });
  running = &run;
  EXPECT_EQ(ReceiveXmodem(run.Context(), files, "dump.bin").outcome, TransferOutcome::kCompleted);
  // At the start, once a second over about four seconds, and at the end.
  ASSERT_GE(run.progress.size(), 5u);
  // One report at the start, about four on the way and one at the end make six; the limits leave
  // room for one more or less.
  ASSERT_LE(run.progress.size(), 7u);
  EXPECT_TRUE(run.progress.back().fileDone);
  EXPECT_EQ(run.progress.back().bytes, 40u * 128u);
  EXPECT_EQ(run.progress.back().blocks, 40u);
  // 128 bytes per 100 ms is 1280 bytes a second, and the limit sits a little below that.
  EXPECT_GT(run.progress.back().bytesPerSecond, 1000.0);
}

}  // namespace
}  // namespace trelvani
