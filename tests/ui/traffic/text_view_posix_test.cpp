// The text view with a pseudo-terminal playing the device: switched on from
// the View menu, it shows what the device sends as lines in the console's
// encoding, a character split across reads whole; sent lines marked; time
// stamps with View's; its text read as assistive technology reads it; the
// scroll-back at its limit; the pause while the user reads; kept in the
// settings.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include "support/pseudo_terminal.h"
#include "ui/desktop/settings_names.h"
#include "ui/form/command_ids.h"
#include "ui/traffic/find_bar.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

class TextViewTest : public ProgramTest {
 protected:
  void SetUp() override {
    StoreSetting(QStringLiteral("CommPort/PortName"), QString::fromStdString(device_.path()));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(App().GetCommunication().IsOpen());
    ASSERT_TRUE(RunCommand(ID_VIEW_TEXT));
  }

  CTrafficTextView& Text() { return *View().m_txtTraffic; }
  // What a screen reader reads of the view.
  QString Accessible() {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&Text());
    if (view == nullptr || view->textInterface() == nullptr) return QStringLiteral("(not accessible)");
    return view->textInterface()->text(0, view->textInterface()->characterCount());
  }
  bool WaitForText(const QString& text) {
    return WaitUntil([&] { return Accessible() == text; });
  }
  // Lines through the channel as the worker hands them over, faster than a terminal takes them.
  void AddLines(int count) {
    const std::uint64_t end = Text().Lines().EndNumber() + static_cast<std::uint64_t>(count);
    for (int i = 0; i < count; ++i) {
      const std::string line = std::to_string(added_++) + "\n";
      App().Core().Channel().SendByteRun(ByteRunKind::kReceived,
                                         std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    }
    ASSERT_TRUE(WaitUntil([&] { return Text().Lines().EndNumber() == end; }));
    ASSERT_TRUE(WaitUntil([&] { return !Frame().RefreshesWaiting(); }));
  }

  PseudoTerminal device_;
  int added_ = 0;
};

TEST_F(TextViewTest, TheDevicesTextShowsAsLinesInTheEncodingAlsoWhenACharacterIsSplitAcrossReads) {
  EXPECT_TRUE(View().TextViewShown());
  const struct {
    ConsoleEncoding encoding;
    std::vector<std::string> reads;
    const char* shown;
  } cases[] = {
      {ConsoleEncoding::kShiftJis, {"OK \x83", "\x65\x83\x58\x83\x67\r\n"}, "R: OK テスト<0D><0A>\n"},
      {ConsoleEncoding::kUtf8, {"OK \xE3\x83", "\x86\xE3\x82\xB9\r\n"}, "R: OK テス<0D><0A>\n"},
      {ConsoleEncoding::kUtf8, {std::string("\x00\x01\xFE", 3), "\n"}, "R: <00><01><FE><0A>\n"},
  };
  for (const auto& c : cases) {
    for (QAction* choice : Frame().EncodingChoices()->actions()) {
      if (choice->data().toInt() == static_cast<int>(c.encoding)) choice->trigger();
    }
    // The text shows as it arrives; the Clear button is enabled at the next refresh.
    ASSERT_TRUE(WaitUntil([&] { return !Frame().RefreshesWaiting(); }));
    Click(View().m_btnClearMonitor);
    device_.Send(c.reads[0]);
    // The first read is shown before the second is sent: the half character waits.
    ASSERT_TRUE(WaitUntil([&] { return Accessible().startsWith(QStringLiteral("R: ")); })) << c.shown;
    device_.Send(c.reads[1]);
    EXPECT_TRUE(WaitForText(QString::fromUtf8(c.shown))) << Accessible().toStdString();
  }

  View().m_edtConsole->setText(QStringLiteral("ATI"));
  Click(View().m_btnSend);
  EXPECT_EQ(device_.Receive(3), "ATI");
  EXPECT_TRUE(WaitUntil([&] { return Accessible().endsWith(QStringLiteral("S: ATI\n")); }))
      << Accessible().toStdString();
}

TEST_F(TextViewTest, LinesCarryTheirTimeWhenTimeStampsAreOn) {
  ASSERT_TRUE(RunCommand(ID_VIEW_TIMESTAMPS));
  device_.Send("boot\n");
  ASSERT_TRUE(WaitUntil([&] { return Accessible().endsWith(QStringLiteral("R: boot<0A>\n")); }));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d R: boot<0A>\\n$"))
                  .match(Accessible())
                  .hasMatch())
      << Accessible().toStdString();
}

TEST_F(TextViewTest, TheScrollBackKeepsTheNewestLinesAndThePauseHoldsWhileLinesAreDropped) {
  ASSERT_EQ(App().TextViewLines(), 10000u);
  AddLines(10100);
  EXPECT_EQ(Text().Lines().Count(), 10000u);
  EXPECT_EQ(std::string(Text().Lines().Line(Text().Lines().FirstNumber()).text), "100<0A>");
  EXPECT_TRUE(Text().Following());
  EXPECT_TRUE(Accessible().endsWith(QStringLiteral("R: 10099<0A>\n")));

  QScrollBar* bar = Text().verticalScrollBar();
  bar->setValue(bar->maximum() - 5000);  // the user scrolls up to read
  EXPECT_FALSE(Text().Following());
  EXPECT_TRUE(View().m_lblTextPaused->isVisible());
  const QString reading = Text().VisibleText();
  AddLines(3000);
  EXPECT_EQ(Text().VisibleText(), reading);
  EXPECT_FALSE(Text().Following());
  // More than the whole scroll-back: the oldest line kept is at the top.
  AddLines(12000);
  EXPECT_FALSE(Text().Following());
  EXPECT_EQ(Text().TopLine(), Text().Lines().FirstNumber());

  bar->setValue(bar->maximum());
  EXPECT_TRUE(Text().Following());
  EXPECT_FALSE(View().m_lblTextPaused->isVisible());
}

// End and Ctrl+End take either view, paused, to the newest line and follow
// again; closing the search with Escape does so for both.
TEST_F(TextViewTest, EndAndCtrlEndAndClosingTheSearchGoBackToTheNewestLinesInBothViews) {
  AddLines(500);  // "0" to "499"
  CMonitorListView& monitor = *View().m_lstMonitor;
  const auto pauseBoth = [&] {
    Text().verticalScrollBar()->setValue(0);
    monitor.verticalScrollBar()->setValue(0);
    return !Text().Following() && !monitor.Following();
  };
  const auto live = [&] {
    monitor.doItemsLayout();
    return QStringList{
        Text().Following() ? "text following" : "text paused",
        Text().TopLine() + Text().RowsInView() == Text().Lines().EndNumber() ? "newest text line" : "above",
        monitor.Following() ? "monitor following" : "monitor paused",
        View().m_lblPaused->isVisible() ? "note" : "no note",
        monitor.verticalScrollBar()->value() == monitor.verticalScrollBar()->maximum() ? "bottom row" : "above"};
  };
  const QStringList isLive{"text following", "newest text line", "monitor following", "no note", "bottom row"};
  // The monitor's rows hold 16 bytes: after "504" (1,910 bytes) its newest
  // holds the last 6, after "509" the last 10.
  const struct {
    Qt::KeyboardModifier modifier;
    QString newestRow;
  } keys[] = {{Qt::NoModifier, MonitorLine('R', "3\n504\n")}, {Qt::ControlModifier, MonitorLine('R', "7\n508\n509\n")}};
  for (const auto& key : keys) {
    ASSERT_TRUE(pauseBoth()) << key.modifier;
    const QStringList held = MonitorRows();
    AddLines(5);
    EXPECT_EQ(MonitorRows(), held) << key.modifier;
    Text().setFocus();
    QTest::keyClick(&Text(), Qt::Key_End, key.modifier);
    monitor.setFocus();
    QTest::keyClick(&monitor, Qt::Key_End, key.modifier);
    EXPECT_EQ(live(), isLive) << key.modifier;
    EXPECT_EQ(MonitorRows().last(), key.newestRow) << key.modifier;
  }

  ASSERT_TRUE(pauseBoth());
  QTest::keySequence(&Frame(), QKeySequence::Find);
  ASSERT_TRUE(View().m_findBar->isVisible());
  QTest::keyClick(View().m_findBar->m_edtText, Qt::Key_Escape);
  EXPECT_FALSE(View().m_findBar->isVisible());
  EXPECT_EQ(live(), isLive);
}

// Ctrl+F, a text typed, Enter and Shift+Enter: the matches in the text view
// one after the other, highlighted and scrolled into view; bytes in the
// monitor selected; hexadecimal that is not refused in the bar's note.
TEST_F(TextViewTest, CtrlFFindsTextAndBytesInTheTextViewAndTheMonitorForwardAndBack) {
  AddLines(500);  // "0" to "499"
  QTest::keySequence(&Frame(), QKeySequence::Find);
  CFindBar& bar = *View().m_findBar;
  ASSERT_TRUE(bar.isVisible());
  EXPECT_TRUE(bar.m_edtText->hasFocus());
  EXPECT_EQ(bar.Where(), CFindBar::Target::kText);

  QTest::keyClicks(bar.m_edtText, QStringLiteral("42"));
  QTest::keyClick(bar.m_edtText, Qt::Key_Return);
  ASSERT_TRUE(Text().CurrentMatch().has_value());
  const auto shown = [&] { return std::string(Text().Lines().Line(Text().CurrentMatch()->line).text); };
  EXPECT_EQ(shown(), "42<0A>");
  EXPECT_FALSE(Text().Following());  // the match is far above the newest lines
  EXPECT_TRUE(Text().VisibleText().contains(QStringLiteral("R: 42<0A>\n")));
  QTest::keyClick(bar.m_edtText, Qt::Key_Return);
  EXPECT_EQ(shown(), "142<0A>");
  QTest::keyClick(bar.m_edtText, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(shown(), "42<0A>");
  QTest::keyClick(bar.m_edtText, Qt::Key_Return, Qt::ShiftModifier);  // before the first: round to the last
  EXPECT_EQ(shown(), "442<0A>");
  EXPECT_FALSE(bar.Note().isEmpty());

  bar.m_edtText->setText(QStringLiteral("34 39 39"));  // "499"
  bar.m_chkHex->setChecked(true);
  bar.m_cmbTarget->setCurrentIndex(bar.m_cmbTarget->findData(static_cast<int>(CFindBar::Target::kMonitor)));
  QTest::keyClick(bar.m_edtText, Qt::Key_Return);
  const QList<QListWidgetItem*> selected = View().m_lstMonitor->selectedItems();
  // 1886 bytes come before "499": it starts two bytes before the end of a 16-byte row.
  ASSERT_EQ(selected.size(), 2);
  EXPECT_EQ(View().m_lstMonitor->row(selected[0]) + 1, View().m_lstMonitor->row(selected[1]));
  EXPECT_TRUE(selected[1]->text().startsWith(QStringLiteral("R: 39 0A ")));

  bar.m_edtText->setText(QStringLiteral("4G"));
  QTest::keyClick(bar.m_edtText, Qt::Key_Return);
  EXPECT_TRUE(bar.Note().contains(QStringLiteral("「4G」")));
  QTest::keyClick(bar.m_edtText, Qt::Key_Escape);
  EXPECT_FALSE(bar.isVisible());
}

TEST_F(TextViewTest, TheViewAndItsScrollBackAreKeptInTheSettings) {
  for (QAction* choice : Frame().ScrollBackChoices()->actions()) {
    if (choice->data().toInt() == 1000000) choice->trigger();
  }
  Exit();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(View().TextViewShown());
  EXPECT_EQ(App().TextViewLines(), 1000000u);
  EXPECT_EQ(Text().Lines().MaxLines(), 1000000u);

  ASSERT_TRUE(RunCommand(ID_VIEW_TEXT));
  EXPECT_FALSE(View().TextViewShown());
  Exit();
  EXPECT_FALSE(OpenSettings().contains(QLatin1String(kTextViewKey)));
}

}  // namespace
}  // namespace trelvani::testing
