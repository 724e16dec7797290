// Every transfer against lrzsz, the reference peer, with our side on a
// pseudo-terminal: 1 MiB of random bytes and a tail, byte-exact (XMODEM keeps
// the padding of its last block, YMODEM cuts each file to its size).
#include <gtest/gtest.h>

#include <random>

#include "platform/utf8_path.h"
#include "port/serial_device.h"
#include "support/temp_folder.h"
#include "transfer/device_link.h"
#include "transfer/file_transfer.h"
#include "transfer/lrzsz_peer.h"
#include "transfer/xmodem_block.h"

namespace trelvani {
namespace {

// 1 MiB and a tail that makes XMODEM pad its last block.
constexpr std::size_t kFileSize = 1024 * 1024 + 77;

// The fixed seed gives the same bytes on every run, so a failure can be repeated. The cast keeps
// the low eight bits of each random number.
std::string RandomBytes(std::size_t length) {
  std::mt19937 random(35);
  std::string bytes(length, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// `sent`, then the padding of XMODEM's last block: 1A up to the next whole
// block of `block` bytes.
::testing::AssertionResult IsPaddedCopy(const std::string& received, const std::string& sent, std::size_t block) {
  if (received.size() < sent.size() || received.compare(0, sent.size(), sent) != 0) {
    return ::testing::AssertionFailure() << "the received file (" << received.size()
                                         << " bytes) does not start with the " << sent.size() << " bytes sent";
  }
  const std::string padding = received.substr(sent.size());
  // Padding must be shorter than one block, or the sender added a block too many. With the 77-byte
  // tail, 128-byte blocks leave 51 bytes of padding and a 1024-byte last block leaves 947. Empty
  // padding passes too, because the search then finds nothing.
  if (padding.size() >= block || padding.find_first_not_of(static_cast<char>(kPadding)) != std::string::npos) {
    return ::testing::AssertionFailure() << "after the file come " << padding.size() << " bytes that are no padding";
  }
  return ::testing::AssertionSuccess();
}

class TransferLrzszTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so a machine without lrzsz gets a
    // failure with this message and not a silent skip.
    ASSERT_TRUE(testing::LrzszPeer::Installed()) << "lrzsz is not installed (make deps installs it)";
    sent_ = RandomBytes(kFileSize);
    testing::WriteFile(folder_ / "random.bin", sent_);
    // The two sides write into separate folders, so a received random.bin can't overwrite the
    // original one level up.
    std::filesystem::create_directory(folder_.Path() / "peer");
    std::filesystem::create_directory(folder_.Path() / "ours");
    OpenedDevice opened = OpenSerialDevice(line_.PortPath());
    ASSERT_TRUE(opened.device) << opened.reason;
    device_ = std::move(opened.device);
    link_ = std::make_unique<DeviceLink>(*device_);
  }

  // The context refers to the fixture's own link, clock and cancel flag. The flag stays false
  // here, so a transfer ends by itself or by an error.
  TransferContext Context() { return TransferContext{*link_, clock_, cancel_, {}}; }
  std::string PeerFolder() { return folder_ / "peer"; }
  std::string OurFolder() { return folder_ / "ours"; }

  // Members are destroyed in reverse order: the link goes before the device it was built on, and
  // the device before the line whose port it has open.
  testing::TempFolder folder_{"trelvani-lrzsz"};
  testing::PeerLine line_;
  std::unique_ptr<SerialDevice> device_;
  std::unique_ptr<DeviceLink> link_;
  SystemClock clock_;
  std::atomic<bool> cancel_{false};
  std::string sent_;
};

// The receiver picks the check: plain rx starts with NAK and gets checksums, while -c makes it ask
// for CRC-16. The block size is the sender's choice.
TEST_F(TransferLrzszTest, XmodemSendsToRxInEachMode) {
  struct Case {
    const char* what;
    std::vector<std::string> rx;
    XmodemBlocks blocks;
  };
  const Case cases[] = {
      {"checksum", {"rx", "-b", "out.bin"}, XmodemBlocks::kShort},
      {"CRC-16", {"rx", "-b", "-c", "out.bin"}, XmodemBlocks::kShort},
      {"1K blocks", {"rx", "-b", "-c", "out.bin"}, XmodemBlocks::kLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the output of the case before could pass for the result of this one.
    std::filesystem::remove(PeerFolder() + "/out.bin");
    // The peer has to be running before SendXmodem is called, since that call returns only when
    // the transfer has ended.
    testing::LrzszPeer rx(line_, c.rx, PeerFolder());
    const TransferResult result = SendXmodem(Context(), folder_ / "random.bin", c.blocks);
    EXPECT_EQ(result.outcome, TransferOutcome::kCompleted) << DescribeResult(result);
    EXPECT_EQ(result.bytes, sent_.size());
    EXPECT_EQ(rx.Wait(), 0);
    // The short block is the limit even for 1K blocks: the 1 MiB fills 1024 long blocks exactly,
    // and the 77-byte tail goes out in a short one.
    EXPECT_TRUE(IsPaddedCopy(testing::ReadFile(PeerFolder() + "/out.bin"), sent_, kShortBlock));
  }
}

TEST_F(TransferLrzszTest, YmodemSendsABatchToRb) {
  testing::WriteFile(folder_ / "small.txt", "hello\r\n");
  testing::LrzszPeer rb(line_, {"rb", "-b"}, PeerFolder());
  const TransferResult result = SendYmodem(Context(), {folder_ / "random.bin", folder_ / "small.txt"});
  EXPECT_EQ(result.outcome, TransferOutcome::kCompleted) << DescribeResult(result);
  EXPECT_EQ(result.files, 2u);
  EXPECT_EQ(rb.Wait(), 0);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of over 1 MiB.
  EXPECT_TRUE(testing::ReadFile(PeerFolder() + "/random.bin") == sent_);
  EXPECT_EQ(testing::ReadFile(PeerFolder() + "/small.txt"), "hello\r\n");
}

// Here the sender chooses the block size, so the limit on the padding changes with the case.
TEST_F(TransferLrzszTest, XmodemReceivesFromSxInEachBlockSize) {
  struct Case {
    const char* what;
    std::vector<std::string> sx;
    std::size_t block;
  };
  const Case cases[] = {
      {"128-byte blocks", {"sx", "-b", "../random.bin"}, kShortBlock},
      {"1K blocks", {"sx", "-b", "-k", "../random.bin"}, kLongBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(OurFolder() + "/dump.bin");
    // sx runs in the peer folder, so ../random.bin names the file that SetUp wrote.
    testing::LrzszPeer sx(line_, c.sx, PeerFolder());
    FolderFiles files(Utf8Path(OurFolder()));
    const TransferResult result = ReceiveXmodem(Context(), files, "dump.bin");
    EXPECT_EQ(result.outcome, TransferOutcome::kCompleted) << DescribeResult(result);
    EXPECT_EQ(sx.Wait(), 0);
    EXPECT_TRUE(IsPaddedCopy(testing::ReadFile(OurFolder() + "/dump.bin"), sent_, c.block));
  }
}

// Although sb is given paths with ../, the files must arrive under their bare names. The small
// file shows that its padding is cut and that the batch goes on after the first file.
TEST_F(TransferLrzszTest, YmodemReceivesABatchFromSb) {
  testing::WriteFile(folder_ / "small.txt", "hello\r\n");
  testing::LrzszPeer sb(line_, {"sb", "-b", "../random.bin", "../small.txt"}, PeerFolder());
  FolderFiles files(Utf8Path(OurFolder()));
  const TransferResult result = ReceiveYmodem(Context(), files);
  EXPECT_EQ(result.outcome, TransferOutcome::kCompleted) << DescribeResult(result);
  EXPECT_EQ(result.files, 2u);
  EXPECT_EQ(sb.Wait(), 0);
  EXPECT_TRUE(testing::ReadFile(OurFolder() + "/random.bin") == sent_);
  EXPECT_EQ(testing::ReadFile(OurFolder() + "/small.txt"), "hello\r\n");
}

}  // namespace
}  // namespace trelvani
