// The Operation menu's file transfers against lrzsz on a pseudo-terminal:
// the file goes across byte for byte through the engine's transfer, the
// status bar's progress shows while it runs and hides when it ends, its
// cancel button tells the peer (CAN CAN), and the menu refuses a transfer
// while a script runs or another transfer is active.
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "transfer/lrzsz_peer.h"
#include "ui/form/command_ids.h"
#include "ui/ui_fixture.h"
#include "ui/window/transfer_bar.h"

namespace trelvani::testing {
namespace {

// Random bytes, so that a block out of place or a byte lost shows.
std::string RandomBytes(std::size_t length) {
  std::mt19937 random(35);
  std::string bytes(length, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

class FileTransferTest : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LrzszPeer::Installed()) << "lrzsz is not installed (make deps installs it)";
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("peer")));
    StoreSetting(QStringLiteral("CommPort/PortName"), QString::fromStdString(line_.PortPath()));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitUntil([&] { return App().CanStartFileTransfer(); }));
  }

  std::string PeerFolder() const { return PathOf(QStringLiteral("peer")).toStdString(); }
  bool Enabled(int id) {
    App().UpdateCommandUI();
    return Frame().Action(id)->isEnabled();
  }
  bool BarShown() { return !Frame().TransferBar().Bar().isHidden(); }
  // Sends `path` with YMODEM through the menu and its file dialog.
  void SendWithYmodem(const QString& path) {
    Dialogs().Answer("QFileDialog", [path](QWidget* dialog) { ChooseInFileDialog(dialog, path); });
    ASSERT_TRUE(RunCommand(ID_SEND_FILE_YMODEM));
    EXPECT_TRUE(Dialogs().AllAnswered());
  }
  bool StatusSays(const std::string& text) {
    const std::vector<std::string> texts = StatusTexts();
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& status) { return status.find(text) != std::string::npos; });
  }

  PeerLine line_;
};

TEST_F(FileTransferTest, YmodemSendReachesRbByteForByteWithTheProgressShownWhileItRuns) {
  const std::string firmware = RandomBytes(100 * 1024 + 77);
  EXPECT_FALSE(BarShown());
  SendWithYmodem(MakeFile(QStringLiteral("fw.bin"), firmware));
  EXPECT_TRUE(BarShown());
  // Started now, rb's first 'C' finds the transfer waiting for it.
  LrzszPeer rb(line_, {"rb", "-b"}, PeerFolder());
  EXPECT_FALSE(Enabled(ID_SEND_FILE_RAW)) << "one transfer at a time";
  EXPECT_FALSE(Enabled(ID_RECEIVE_FILE_YMODEM));

  // The bar may hide on the last progress text, just before the end's.
  ASSERT_TRUE(WaitUntil([&] { return StatusSays("[Engine] YMODEM 送信完了: ") && rb.Ended(); }, 60000));
  EXPECT_FALSE(BarShown());
  EXPECT_EQ(rb.Wait(), 0);
  EXPECT_EQ(ReadBytes(PathOf(QStringLiteral("peer/fw.bin"))), firmware);
  EXPECT_TRUE(StatusSays("[Engine] YMODEM 送信開始: fw.bin"));
  EXPECT_TRUE(StatusSays("[Engine] YMODEM 送信完了: fw.bin, 102477 バイト"));
  EXPECT_TRUE(Enabled(ID_SEND_FILE_YMODEM)) << "the next transfer may start";
}

// 中止 while an XMODEM receive waits for its sender: the transfer ends
// cancelled at once (not after the 60 s a silent sender gets), the bar hides
// and no file is left under the chosen name. (That the peer gets CAN CAN is
// the engine's tests' and the runner's tests' concern.)
TEST_F(FileTransferTest, CancelEndsTheTransferAndHidesTheProgress) {
  const QString chosen = PathOf(QStringLiteral("dump.bin"));
  Dialogs().Answer("QFileDialog", [chosen](QWidget* dialog) { ChooseInFileDialog(dialog, chosen); });
  ASSERT_TRUE(RunCommand(ID_RECEIVE_FILE_XMODEM));
  ASSERT_TRUE(BarShown());
  EXPECT_EQ(Frame().TransferBar().Bar().maximum(), 0) << "busy: XMODEM cannot know the size";
  Click(&Frame().TransferBar().CancelButton());

  ASSERT_TRUE(WaitUntil([&] { return StatusSays("[Engine] XMODEM 受信失敗: "); }, 30000));
  EXPECT_FALSE(BarShown());
  EXPECT_TRUE(StatusSays("[Engine] XMODEM 受信失敗: dump.bin: 中止した"));
  EXPECT_FALSE(QFile::exists(chosen));
  EXPECT_TRUE(Enabled(ID_SEND_FILE_YMODEM));
}

// ファイル受信 from lrzsz's senders: YMODEM into the chosen folder under the
// sender's name, cut to its size; XMODEM into the chosen file with the last
// block's padding kept, as XMODEM cannot know the size.
TEST_F(FileTransferTest, ReceiveFromSxAndSbIntoTheChosenFileOrFolder) {
  const std::string data = RandomBytes(5000);
  WriteBytes(PathOf(QStringLiteral("peer/data.bin")), data);
  ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("in")));
  const struct {
    int command;
    std::vector<std::string> sender;
    const char* chosen;    // in the dialog, inside the test's folder
    const char* received;  // the file written
    std::string expected;
    const char* ended;
  } cases[] = {
      {ID_RECEIVE_FILE_YMODEM, {"sb", "-b", "data.bin"}, "in", "in/data.bin", data, "[Engine] YMODEM 受信完了: "},
      {ID_RECEIVE_FILE_XMODEM,
       {"sx", "-b", "data.bin"},
       "in/dump.bin",
       "in/dump.bin",
       data + std::string(5120 - 5000, '\x1A'),
       "[Engine] XMODEM 受信完了: dump.bin"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.sender.front());
    LrzszPeer sender(line_, test.sender, PeerFolder());
    const QString chosen = PathOf(QString::fromLatin1(test.chosen));
    Dialogs().Answer("QFileDialog", [chosen](QWidget* dialog) { ChooseInFileDialog(dialog, chosen); });
    ASSERT_TRUE(RunCommand(test.command));
    EXPECT_TRUE(BarShown());
    ASSERT_TRUE(WaitUntil([&] { return StatusSays(test.ended) && sender.Ended(); }, 60000))
        << ::testing::PrintToString(StatusTexts());
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(sender.Wait(), 0);
    EXPECT_EQ(ReadBytes(PathOf(QString::fromLatin1(test.received))), test.expected);
  }
}

TEST_F(FileTransferTest, TheMenuRefusesWhileAScriptRuns) {
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("wait.scr"), "#WAIT TIME 60\n")));
  ASSERT_TRUE(RunCommand(ID_SCRIPT_START));
  for (const int id : {ID_SEND_FILE_RAW, ID_SEND_FILE_XMODEM, ID_SEND_FILE_XMODEM_1K, ID_SEND_FILE_YMODEM,
                       ID_RECEIVE_FILE_XMODEM, ID_RECEIVE_FILE_YMODEM}) {
    EXPECT_FALSE(Enabled(id)) << id;
  }
  ASSERT_TRUE(RunCommand(ID_SCRIPT_STOP));
  EXPECT_TRUE(Enabled(ID_RECEIVE_FILE_XMODEM));
}

}  // namespace
}  // namespace trelvani::testing
