// `trelvani-cli send` and `receive` against lrzsz, with the port a
// pseudo-terminal, and the exit statuses of transfers that fail.
#include <filesystem>

#include "cli/cli_fixture.h"
#include "support/ser2net_server.h"
#include "transfer/lrzsz_peer.h"

namespace trelvani {
namespace {

class CliTransferTest : public CliTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::LrzszPeer::Installed()) << "lrzsz is not installed (make deps installs it)";
    std::filesystem::create_directory(folder_.Path() / "peer");
    std::filesystem::create_directory(folder_.Path() / "ours");
  }
  std::string Port() const { return " --port " + line_.PortPath(); }

  testing::PeerLine line_;
};

TEST_F(CliTransferTest, SendsAYmodemBatchToRb) {
  const std::string first = Write("first.bin", std::string(3000, '\x1A') + "end");
  const std::string second = Write("second.txt", "hello\n");
  // Its first 'C' once the runner has the port open.
  testing::LrzszPeer rb(line_, {"rb", "-b", "--delay-startup", "1"}, Path("peer"));
  const CliRun run = Cli("send" + Port() + " --protocol ymodem " + first + " " + second);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("send completed: 2 files, 3009 bytes"), std::string::npos) << run.err;
  EXPECT_EQ(rb.Wait(), 0);
  EXPECT_EQ(ReadFile(Path("peer/first.bin")), ReadFile(first));
  EXPECT_EQ(ReadFile(Path("peer/second.txt")), "hello\n");
}

// Through a port server the Telnet layer carries every byte value: 0xFF is
// doubled on the way and CR is not followed by NUL, both ways (rb's answers).
TEST_F(CliTransferTest, SendsYmodemThroughAnRfc2217PortServer) {
  std::string bytes;
  for (int round = 0; round < 40; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    bytes.append("\xFF\xFF\r\n\r\0", 6);
  }
  const std::string file = Write("every_byte.bin", bytes);
  const testing::Ser2netServer server(line_.PortPath(), testing::Ser2netServer::Mode::kRfc2217);
  testing::LrzszPeer rb(line_, {"rb", "-b", "--delay-startup", "1"}, Path("peer"));
  const CliRun run = Cli("send --port " + server.PortName() + " --protocol ymodem " + file);
  EXPECT_EQ(run.status, 0) << run.err << server.Messages();
  EXPECT_EQ(rb.Wait(), 0);
  EXPECT_EQ(ReadFile(Path("peer/every_byte.bin")), bytes);
}

TEST_F(CliTransferTest, ReceivesWithXmodemAndYmodem) {
  Write("peer/data.bin", std::string(1000, 'x'));
  {
    testing::LrzszPeer sx(line_, {"sx", "-b", "data.bin"}, Path("peer"));
    const CliRun run = Cli("receive" + Port() + " --protocol xmodem " + Path("ours/x.bin"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sx.Wait(), 0);
    EXPECT_EQ(ReadFile(Path("ours/x.bin")), std::string(1000, 'x') + std::string(24, '\x1A'));
  }
  testing::LrzszPeer sb(line_, {"sb", "-b", "data.bin"}, Path("peer"));
  const CliRun run = Cli("receive" + Port() + " --protocol YMODEM " + Path("ours"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sb.Wait(), 0);
  EXPECT_EQ(ReadFile(Path("ours/data.bin")), std::string(1000, 'x'));
}

TEST_F(CliTransferTest, AFailedTransferHasItsOwnStatusAndLeavesFilesAsTheyWere) {
  Write("ours/taken.bin", "old");
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"send --port loopback --protocol xmodem " + Path("missing.bin"), 6, "the file cannot be read: missing.bin"},
      {"receive --port loopback --protocol xmodem " + Path("ours/taken.bin"), 6, "a file of that name exists"},
      {"receive --port loopback --protocol xmodem --timeout 0.3 " + Path("ours/new.bin"), 124,
       "receive failed: cancelled"},
      {"receive --port loopback --protocol ymodem " + Path("ours/taken.bin"), 2, "is no folder to receive into"},
      {"send --port loopback --protocol xmodem " + Path("ours/taken.bin") + " " + Path("ours/taken.bin"), 2,
       "XMODEM sends one file"},
      {"send --port loopback --protocol zmodem " + Path("ours/taken.bin"), 2, "--protocol"},
      {"send --port /dev/trelvani-no-such-port --protocol raw " + Path("ours/taken.bin"), 2, "no-such-port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliRun run = Cli(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(Path("ours/taken.bin")), "old");
  EXPECT_FALSE(std::filesystem::exists(Path("ours/new.bin")));
  EXPECT_FALSE(std::filesystem::exists(Path("ours/new.bin.part")));
}

TEST_F(CliTransferTest, ATimeOutTellsThePeerWithCanCan) {
  // Far more than goes across in a second.
  Write("big.bin", std::string(16 * 1024 * 1024, 'y'));
  // rx starts a second in, once the runner has the port open; the time-out
  // comes a second later, in the middle of the transfer.
  testing::LrzszPeer rx(line_, {"rx", "-b", "-c", "--delay-startup", "1", "out.bin"}, Path("peer"));
  const CliRun run = Cli("send" + Port() + " --protocol xmodem --timeout 2 " + Path("big.bin"));
  EXPECT_EQ(run.status, 124) << run.err;
  EXPECT_NE(run.err.find("send failed: cancelled: big.bin"), std::string::npos) << run.err;
  // rx ends, cancelled (its status 128), long before its own time-outs
  // would end it.
  EXPECT_EQ(rx.Wait(std::chrono::seconds(3)), 128);
}

}  // namespace
}  // namespace trelvani
