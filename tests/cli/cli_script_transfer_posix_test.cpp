// The transfer statements in scripts run by `trelvani-cli run`, against
// lrzsz on a pseudo-terminal: the files go across byte for byte, the log
// file records the protocol's bytes as received, a failed transfer ends the
// run with status 6, and a time-out tells the peer with CAN CAN.
#include <filesystem>
#include <random>

#include "cli/cli_fixture.h"
#include "transfer/lrzsz_peer.h"

namespace trelvani {
namespace {

// Random bytes, so that a block out of place or a byte lost shows.
std::string RandomBytes(std::size_t length) {
  std::mt19937 random(35);
  std::string bytes(length, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

class CliScriptTransferTest : public CliTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::LrzszPeer::Installed()) << "lrzsz is not installed (make deps installs it)";
    std::filesystem::create_directory(folder_.Path() / "peer");
    std::filesystem::create_directory(folder_.Path() / "logs");
  }
  // Runs `script`, written beside the files it names, on the peer's line.
  CliRun RunScript(const std::string& script, const std::string& options = "--timeout 60") {
    return Cli("run --port " + line_.PortPath() + " --log-dir " + Path("logs") + " " + options + " " +
               Write("load.scr", script));
  }
  // Everything the log files recorded.
  std::string Logged() const {
    std::string bytes;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / "logs")) {
      bytes += ReadFile(entry.path().string());
    }
    return bytes;
  }

  testing::PeerLine line_;
};

TEST_F(CliScriptTransferTest, YmodemSendToRb) {
  const std::string firmware = RandomBytes(100 * 1024 + 77);
  Write("fw.bin", firmware);
  // rb's first 'C' comes once the runner has the port open.
  testing::LrzszPeer rb(line_, {"rb", "-b", "--delay-startup", "1"}, Path("peer"));
  const CliRun run = RunScript("#YMODEM SEND fw.bin\n/done\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(rb.Wait(), 0);
  EXPECT_EQ(ReadFile(Path("peer/fw.bin")), firmware);
  EXPECT_NE(run.err.find("[Engine] YMODEM 送信完了: fw.bin, 102477 バイト"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("送信中"), std::string::npos) << "no progress lines when stderr is no terminal";
  // rb's starts and ACKs, as received.
  EXPECT_NE(Logged().find("\x06"
                          "C"),
            std::string::npos);
}

// The example script against a boot loader played by a shell: its prompt,
// the answer to loady, then rb takes the upload; the prompt comes back.
TEST_F(CliScriptTransferTest, TheBootLoaderExampleUploadsWithYmodem) {
  const std::string image = RandomBytes(64 * 1024 + 3);
  Write("u-boot.bin", image);
  const std::string script = ReadFile(std::string(TRELVANI_SOURCE_DIR) + "/examples/uboot_loady.scr");
  // The prompt comes every second until the script answers it, whenever the
  // runner has the port open. bash reads a socket a byte at a time, so rb
  // gets every byte after the CR.
  const std::string loader =
      "until read -t 1 -r -d $'\\r' line; do printf '=> '; done; printf '=> ';"
      "read -r -d $'\\r' line; [ \"$line\" = loady ] || exit 9;"
      "printf '## Ready for binary (ymodem) download to 0x82000000 at 115200 bps...\\r\\n';"
      "rb -b || exit 8; printf '\\r\\n=> '; sleep 5";
  testing::LrzszPeer board(line_, {"bash", "-c", loader}, Path("peer"));
  const CliRun run = RunScript(script);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(Path("peer/u-boot.bin")), image);
  EXPECT_NE(run.err.find("[Engine] YMODEM 送信完了: u-boot.bin"), std::string::npos) << run.err;
}

TEST_F(CliScriptTransferTest, XmodemReceiveFromSx) {
  const std::string dump = RandomBytes(50 * 1024 + 5);
  Write("peer/dump.bin", dump);
  std::filesystem::create_directory(folder_.Path() / "dumps");
  testing::LrzszPeer sx(line_, {"sx", "-b", "dump.bin"}, Path("peer"));
  const CliRun run = RunScript("#XMODEM RECV dumps/dump.bin\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sx.Wait(), 0);
  // XMODEM cannot tell the size: the last block's padding stays.
  const std::string expected = dump + std::string(128 - dump.size() % 128, '\x1A');
  EXPECT_EQ(ReadFile(Path("dumps/dump.bin")), expected);
  // The log file has the blocks as they came, the file's bytes among them.
  EXPECT_NE(Logged().find(dump.substr(0, 128)), std::string::npos);
}

// Without a folder, the files go beside the script, under the sender's
// names, cut to the sender's sizes.
TEST_F(CliScriptTransferTest, YmodemReceiveFromSbIntoTheScriptsFolder) {
  const std::string first = RandomBytes(3000);
  Write("peer/first.bin", first);
  Write("peer/second.txt", "hello\n");
  testing::LrzszPeer sb(line_, {"sb", "-b", "first.bin", "second.txt"}, Path("peer"));
  const CliRun run = RunScript("#YMODEM RECV\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(sb.Wait(), 0);
  EXPECT_EQ(ReadFile(Path("first.bin")), first);
  EXPECT_EQ(ReadFile(Path("second.txt")), "hello\n");
}

TEST_F(CliScriptTransferTest, AFailedTransferEndsTheRunWithStatus6) {
  const CliRun run = Cli("run --port loopback --timeout 60 " + Write("load.scr", "#SEND FILE missing.bin\n/after\n"));
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_NE(run.err.find("[Engine] ファイル送信失敗: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("missing.bin: ファイルを読めない"), std::string::npos) << run.err;
}

TEST_F(CliScriptTransferTest, ATimeOutTellsThePeerWithCanCan) {
  Write("big.bin", std::string(16 * 1024 * 1024, 'y'));
  // rx starts a second in; the time-out comes a second later, mid-transfer.
  testing::LrzszPeer rx(line_, {"rx", "-b", "-c", "--delay-startup", "1", "out.bin"}, Path("peer"));
  const CliRun run = RunScript("#XMODEM SEND big.bin\n", "--timeout 2");
  EXPECT_EQ(run.status, 124) << run.err;
  EXPECT_NE(run.err.find("XMODEM 送信失敗: big.bin: 中止した"), std::string::npos) << run.err;
  // rx ends, cancelled (its status 128), long before its own time-outs.
  EXPECT_EQ(rx.Wait(std::chrono::seconds(3)), 128);
}

}  // namespace
}  // namespace trelvani
