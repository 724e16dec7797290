// The console: the bytes Send and Receive make of its text in each encoding,
// the line end Send appends, Enter, the options kept in the settings, and the
// monitor's character column in each encoding. A pseudo-terminal plays the
// device, so the test reads exactly what went out.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "support/pseudo_terminal.h"
#include "ui/console/console_text.h"
#include "ui/desktop/settings_names.h"
#include "ui/dialogs/send_button_dialog.h"
#include "ui/form/command_ids.h"
#include "ui/shell/command_wiring.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

class ConsoleTest : public ProgramTest {
 protected:
  void SetUp() override {
    StoreSetting(QStringLiteral("CommPort/PortName"), QString::fromStdString(device_.path()));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(App().GetCommunication().IsOpen());
  }

  // Chooses the option of `value` in the Settings menu's `choices`, as a user does.
  void Choose(QActionGroup* choices, int value) {
    for (QAction* choice : choices->actions()) {
      if (choice->data().toInt() == value) choice->trigger();
    }
  }
  void Choose(ConsoleEncoding encoding) { Choose(Frame().EncodingChoices(), static_cast<int>(encoding)); }
  void Choose(LineEnd lineEnd) { Choose(Frame().LineEndChoices(), static_cast<int>(lineEnd)); }

  // What the device gets, read while the window goes on handling what the
  // worker tells it (the worker writes the console's bytes).
  std::string Received(std::size_t count) {
    std::string received;
    WaitUntil([&] {
      received += device_.Receive(count - received.size(), std::chrono::milliseconds(0));
      return received.size() >= count;
    });
    return received;
  }

  PseudoTerminal device_;
};

TEST_F(ConsoleTest, SendMakesTheTextsBytesInTheChosenEncodingWithTheChosenLineEnd) {
  const struct {
    const char* text;
    ConsoleEncoding encoding;
    LineEnd lineEnd;
    std::string sent;
  } cases[] = {
      {"テ", ConsoleEncoding::kShiftJis, LineEnd::kNone, "\x83\x65"},  // the default
      {"テ", ConsoleEncoding::kUtf8, LineEnd::kNone, "\xE3\x83\x86"},
      {"AT", ConsoleEncoding::kShiftJis, LineEnd::kCr, "AT\r"},
      {"AT", ConsoleEncoding::kUtf8, LineEnd::kLf, "AT\n"},
      {"テ", ConsoleEncoding::kUtf8, LineEnd::kCrLf, "\xE3\x83\x86\r\n"},
      {"0D0A", ConsoleEncoding::kShiftJis, LineEnd::kNone, "0D0A"},  // no hexadecimal reading unless HEX
      // Code page 932 as Windows has it: the wave dash and the minus sign an
      // input method gives go out as their look-alikes' codes.
      {"〜−～¥", ConsoleEncoding::kShiftJis, LineEnd::kNone, "\x81\x60\x81\x7C\x81\x60\x5C"},
  };
  EXPECT_EQ(App().Console().encoding, ConsoleEncoding::kShiftJis);
  EXPECT_EQ(App().Console().lineEnd, LineEnd::kNone);
  for (const auto& send : cases) {
    Choose(send.encoding);
    Choose(send.lineEnd);
    View().m_edtConsole->setText(QString::fromUtf8(send.text));
    Click(View().m_btnSend);
    EXPECT_EQ(Received(send.sent.size()), send.sent) << send.text;
    EXPECT_FALSE(device_.DeviceHasInput()) << send.text << ": more than the text and its line end";
    EXPECT_EQ(View().m_edtConsole->text(), QString::fromUtf8(send.text));
  }
}

// Nothing of a text goes out when one of its characters cannot: the user is
// told which, and the port gets no "?".
TEST_F(ConsoleTest, ATextWithACharacterTheEncodingLacksOrHexThatIsNotHexIsRefusedWithItsName) {
  const struct {
    const char* text;
    bool hex;
    const char* named;
  } cases[] = {
      {"AT\U0001F600", false, "「\U0001F600」(U+1F600)"},
      {"ｱ\u00E9", false, "「\u00E9」(U+00E9)"},
      {"0D 0G", true, "「0G」"},
      {"0D0", true, "「0D0」"},
  };
  for (const auto& c : cases) {
    View().m_btnHex->setChecked(c.hex);
    View().m_edtConsole->setText(QString::fromUtf8(c.text));
    Click(View().m_btnSend);
    ASSERT_FALSE(Dialogs().Messages().isEmpty()) << c.text;
    EXPECT_TRUE(Dialogs().Messages().last().contains(QString::fromUtf8(c.named)))
        << Dialogs().Messages().last().toStdString();
    Click(View().m_btnReceive);
    EXPECT_EQ(Dialogs().Messages().size() % 2, 0) << c.text << ": Receive refuses it too";
  }
  EXPECT_EQ(device_.Receive(1, std::chrono::milliseconds(200)), "");
  EXPECT_TRUE(MonitorRows().isEmpty());
}

TEST_F(ConsoleTest, HexModeSendsTheBytesTypedWithoutALineEndAndIsKept) {
  Choose(LineEnd::kCrLf);
  Click(View().m_btnHex);
  ASSERT_TRUE(App().Console().hex);
  for (const auto& [typed, sent] :
       {std::pair{"0D 0A", std::string("\r\n")}, std::pair{"00ff 7E", std::string("\0\xFF~", 3)}}) {
    View().m_edtConsole->setText(QString::fromUtf8(typed));
    Click(View().m_btnSend);
    EXPECT_EQ(Received(sent.size()), sent) << typed;
  }
  EXPECT_FALSE(device_.DeviceHasInput());
  Exit();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(View().m_btnHex->isChecked());
}

TEST_F(ConsoleTest, UpAndDownRecallTheLastSendsAlsoAfterARestart) {
  for (const char* text : {"ATZ", "ATI", "ATI", "AT+GMR"}) {
    View().m_edtConsole->setText(QString::fromUtf8(text));
    Click(View().m_btnSend);
  }
  Received(12);
  Exit();
  ASSERT_TRUE(Start());
  QLineEdit* console = View().m_edtConsole;
  console->setText(QStringLiteral("AT+"));  // being typed
  QStringList recalled;
  for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
    QTest::keyClick(console, key);
    recalled.append(console->text());
  }
  // A text sent twice in a row is there once; the oldest stays put; past the newest, what was being typed.
  EXPECT_EQ(recalled, (QStringList{"AT+GMR", "ATI", "ATZ", "ATZ", "ATI", "AT+GMR", "AT+"}));
}

// Each entry comes back in the mode it was sent in, so Enter sends it as it
// went before, also after a restart; an emptied console starts from the newest.
TEST_F(ConsoleTest, HistoryEntriesComeBackInTheirOwnModeAndUpAfterClearingStartsFromTheNewest) {
  QLineEdit* console = View().m_edtConsole;
  QPushButton* hex = View().m_btnHex;
  const auto send = [&](const char* text, bool inHex) {
    if (hex->isChecked() != inHex) Click(hex);
    console->setText(QString::fromUtf8(text));
    Click(View().m_btnSend);
  };
  send("ATZ", false);
  send("0D 0A", true);
  send("AT", false);
  ASSERT_EQ(Received(7), "ATZ\r\nAT");
  Exit();
  ASSERT_TRUE(Start());
  console = View().m_edtConsole;
  hex = View().m_btnHex;
  const auto up = [&] {
    QTest::keyClick(console, Qt::Key_Up);
    return std::pair{console->text(), hex->isChecked()};
  };
  EXPECT_EQ(up(), std::pair(QStringLiteral("AT"), false));
  EXPECT_EQ(up(), std::pair(QStringLiteral("0D 0A"), true));
  EXPECT_TRUE(App().Console().hex);
  QTest::keyClick(console, Qt::Key_Return);
  EXPECT_EQ(Received(2), "\r\n");  // the bytes, not the characters
  EXPECT_EQ(up(), std::pair(QStringLiteral("0D 0A"), true));
  EXPECT_EQ(up(), std::pair(QStringLiteral("AT"), false));
  EXPECT_EQ(up(), std::pair(QStringLiteral("0D 0A"), true));
  EXPECT_EQ(up(), std::pair(QStringLiteral("ATZ"), false));
  Click(View().m_btnClearConsole);
  EXPECT_EQ(up(), std::pair(QStringLiteral("0D 0A"), true));  // the newest, sent again just now
}

// The send buttons, defined in their dialog: a text goes out with the line
// end as Send makes it, hexadecimal bytes as written, by click or Ctrl+digit;
// a periodic one sends until pressed again; kept across a restart.
TEST_F(ConsoleTest, SendButtonsSendAsTheConsoleDoesAndAPeriodicOneUntilReleased) {
  Choose(LineEnd::kCr);
  EXPECT_FALSE(View().m_sendButtons->isVisible());
  Dialogs().Answer("trelvani::CSendButtonDialog", [](QWidget* widget) {
    auto& rows = static_cast<CSendButtonDialog*>(widget)->m_rows;
    const struct {
      const char* label;
      const char* data;
      bool hex;
      int repeatMs;
    } defined[] = {{"ATI", "ATI", false, 0}, {"CR LF", "0D 0A", true, 0}, {"Ping", "P", false, 10}};
    for (std::size_t i = 0; i < std::size(defined); ++i) {
      rows[i].label->setText(QString::fromUtf8(defined[i].label));
      rows[i].data->setText(QString::fromUtf8(defined[i].data));
      rows[i].hex->setChecked(defined[i].hex);
      rows[i].repeatMs->setValue(defined[i].repeatMs);
    }
    static_cast<QDialog*>(widget)->accept();
  });
  ASSERT_TRUE(RunCommand(ID_SEND_BUTTONS));
  CSendButtonRow& row = *View().m_sendButtons;
  ASSERT_TRUE(row.isVisible());
  EXPECT_EQ(row.Button(0)->text(), QStringLiteral("ATI"));
  EXPECT_FALSE(row.Button(3)->isVisible());

  Click(row.Button(0));
  EXPECT_EQ(Received(4), "ATI\r");
  Frame().activateWindow();  // the keys are the window's while it is the active one
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  QTest::keySequence(&Frame(), QKeySequence(Qt::CTRL | Qt::Key_2));
  EXPECT_EQ(Received(2), "\r\n");
  EXPECT_TRUE(WaitForMonitorRow(MonitorLine('S', "ATI\r\r\n")));  // both sends, shown as sent

  QSignalSpy sends(&row, &CSendButtonRow::SendRequested);
  Click(row.Button(2));
  EXPECT_TRUE(row.Repeating(2));
  EXPECT_EQ(Received(6), "P\rP\rP\r");
  Click(row.Button(2));
  EXPECT_FALSE(row.Repeating(2));
  EXPECT_FALSE(row.Button(2)->isChecked());
  const qsizetype sent = sends.size();
  QTest::qWait(100);  // ten periods: none comes round
  EXPECT_EQ(sends.size(), sent);

  Exit();
  ASSERT_TRUE(Start());
  EXPECT_EQ(View().m_sendButtons->Definitions()[1],
            (SendButtonDefinition{QStringLiteral("CR LF"), QStringLiteral("0D 0A"), true, 0}));
}

TEST_F(ConsoleTest, TheSendButtonDialogRefusesHexThatIsNot) {
  Dialogs().Answer("trelvani::CSendButtonDialog", [](QWidget* widget) {
    auto* dialog = static_cast<CSendButtonDialog*>(widget);
    dialog->m_rows[4].label->setText(QStringLiteral("bad"));
    dialog->m_rows[4].data->setText(QStringLiteral("0D 0X"));
    dialog->m_rows[4].hex->setChecked(true);
    dialog->accept();  // refused: the box is answered, the dialog stays open
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
  });
  ASSERT_TRUE(RunCommand(ID_SEND_BUTTONS));
  ASSERT_EQ(Dialogs().Messages().size(), 1);
  EXPECT_TRUE(Dialogs().Messages().front().startsWith(QStringLiteral("ボタン 5: ")))
      << Dialogs().Messages().front().toStdString();
  EXPECT_TRUE(Dialogs().Messages().front().contains(QStringLiteral("「0X」")));
  EXPECT_FALSE(View().m_sendButtons->Definitions()[4].IsDefined());
}

TEST_F(ConsoleTest, EnterSendsAsSendDoesAndNothingWhenTheConsoleIsEmpty) {
  Choose(LineEnd::kCrLf);
  QTest::keyClicks(View().m_edtConsole, QStringLiteral("ATZ"));
  QTest::keyClick(View().m_edtConsole, Qt::Key_Return);
  EXPECT_EQ(Received(5), "ATZ\r\n");
  EXPECT_TRUE(WaitForMonitorRow(MonitorLine('S', "ATZ\r\n")));

  View().m_edtConsole->clear();
  QTest::keyClick(View().m_edtConsole, Qt::Key_Return);
  EXPECT_EQ(device_.Receive(1, std::chrono::milliseconds(200)), "");
}

TEST_F(ConsoleTest, ReceiveAndTheMonitorsCharactersFollowTheEncoding) {
  // Half-width katakana: one Shift-JIS byte each (0xA1 to 0xDF), three in UTF-8.
  View().m_edtConsole->setText(QStringLiteral("ｱｲ"));
  Click(View().m_btnReceive);
  ASSERT_TRUE(WaitUntil([&] { return !MonitorRows().isEmpty() && MonitorRows().last().startsWith("R: B1 B2 "); }));
  EXPECT_EQ(MonitorRows().last().mid(51).trimmed(), QStringLiteral("ｱｲ"));

  Click(View().m_btnClearMonitor);
  Choose(ConsoleEncoding::kUtf8);
  Click(View().m_btnReceive);
  ASSERT_TRUE(WaitForMonitorRow(MonitorLine('R', "\xEF\xBD\xB1\xEF\xBD\xB2")));  // unprintable: dots
}

TEST_F(ConsoleTest, TheOptionsAreKeptInTheSettingsOnlyWhenChanged) {
  auto stored = [](const char* key) { return OpenSettings().value(QLatin1String(key)); };
  Exit();
  EXPECT_FALSE(stored("Console/Encoding").isValid());
  EXPECT_FALSE(stored("Console/LineEnd").isValid());

  ASSERT_TRUE(Start());
  Choose(ConsoleEncoding::kUtf8);
  Choose(LineEnd::kCr);
  Exit();
  EXPECT_EQ(stored("Console/Encoding").toString(), QStringLiteral("UTF-8"));
  EXPECT_EQ(stored("Console/LineEnd").toString(), QStringLiteral("CR"));

  ASSERT_TRUE(Start());
  EXPECT_EQ(App().Console().encoding, ConsoleEncoding::kUtf8);
  EXPECT_EQ(App().Console().lineEnd, LineEnd::kCr);
  UpdateCommandUI(App(), Frame());  // as opening the Settings menu does
  EXPECT_EQ(Frame().EncodingChoices()->checkedAction()->data().toInt(), static_cast<int>(ConsoleEncoding::kUtf8));
  EXPECT_EQ(Frame().LineEndChoices()->checkedAction()->data().toInt(), static_cast<int>(LineEnd::kCr));
}

}  // namespace
}  // namespace trelvani::testing
