// The Log monitor while traffic flows: it follows the newest line until the
// user scrolls up, then keeps the rows it shows as they are (also while the
// oldest lines are dropped) and says it has paused and how many lines went
// by, until the user scrolls back down; selected lines copy as text; the
// time stamps of View.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include "ui/desktop/settings_names.h"
#include "ui/form/command_ids.h"
#include "ui/shell/command_wiring.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

class MonitorTest : public LoopbackTest {
 protected:
  // `count` lines, each one byte, sent and received by turns; waits until
  // the list shows the last or, paused, has counted them.
  void AddLines(int count) {
    MainWindowChannel& channel = App().Core().Channel();
    for (int i = 0; i < count; ++i) {
      const bool sent = (added_ + i) % 2 == 0;
      channel.SendByteRun(sent ? ByteRunKind::kSent : ByteRunKind::kReceived,
                          OneByte{static_cast<std::uint8_t>('A' + (added_ + i) % 26)});
    }
    added_ += count;
    if (!List().Following()) {
      goneBy_ += static_cast<std::uint64_t>(count);
      ASSERT_TRUE(WaitUntil([&] { return List().LinesGoneBy() == goneBy_; }));
      return;
    }
    goneBy_ = 0;
    const int last = added_ - 1;
    const QString lastLine = MonitorLine(last % 2 == 0 ? 'S' : 'R', std::string(1, static_cast<char>('A' + last % 26)));
    ASSERT_TRUE(WaitUntil([&] { return !MonitorRows().isEmpty() && MonitorRows().last() == lastLine; }));
    List().doItemsLayout();  // the layout the list would do next, and its scroll bar's range
  }

  CMonitorListView& List() { return *View().m_lstMonitor; }
  QScrollBar& Bar() { return *List().verticalScrollBar(); }
  QLabel& Paused() { return *View().m_lblPaused; }
  // The line at the top of the list's view (the scroll bar counts lines).
  QString TopLine() { return List().item(Bar().value())->text(); }

  int added_ = 0;
  std::uint64_t goneBy_ = 0;  // lines added since the list paused
};

TEST_F(MonitorTest, ScrollingUpPausesFollowingUntilTheUserIsBackAtTheBottom) {
  AddLines(200);
  EXPECT_TRUE(List().Following());
  EXPECT_EQ(Bar().value(), Bar().maximum());
  EXPECT_EQ(List().currentRow(), 199);
  EXPECT_FALSE(Paused().isVisible());

  Bar().setValue(150);  // the user scrolls up to read
  EXPECT_FALSE(List().Following());
  EXPECT_TRUE(Paused().isVisible());
  EXPECT_EQ(Paused().text(), QStringLiteral("一時停止"));
  const QString reading = TopLine();
  List().setCurrentRow(152);  // and picks a line
  const QStringList shown = MonitorRows();

  AddLines(50);
  EXPECT_EQ(MonitorRows(), shown);
  EXPECT_EQ(TopLine(), reading);
  EXPECT_EQ(List().currentRow(), 152);
  EXPECT_EQ(Paused().text(), QStringLiteral("一時停止 (その後 50 行)"));

  // More lines than the list keeps: the rows shown are still the same.
  AddLines(900);
  EXPECT_EQ(MonitorRows(), shown);
  EXPECT_EQ(TopLine(), reading);
  EXPECT_EQ(Paused().text(), QStringLiteral("一時停止 (その後 950 行)"));

  Bar().setValue(Bar().maximum());  // back at the bottom: the newest lines, following again
  EXPECT_TRUE(List().Following());
  EXPECT_FALSE(Paused().isVisible());
  EXPECT_EQ(List().count(), CLogMonitor::kMaxLines);
  EXPECT_EQ(MonitorRows().last(), MonitorLine('R', "F"));  // the 1,150th line
  AddLines(10);
  EXPECT_EQ(Bar().value(), Bar().maximum());
  EXPECT_EQ(List().currentRow(), CLogMonitor::kMaxLines - 1);
  EXPECT_EQ(Paused().text(), QStringLiteral("一時停止"));  // for the next pause

  // Clearing the monitor starts over, following.
  Bar().setValue(0);
  ASSERT_FALSE(List().Following());
  Click(View().m_btnClearMonitor);
  ASSERT_TRUE(WaitUntil([&] { return List().count() == 0; }));
  List().doItemsLayout();
  EXPECT_TRUE(List().Following());
  EXPECT_FALSE(Paused().isVisible());
}

// A flood brings more lines between two refreshes than the list keeps: every
// line shown is dropped at once, and the pause still holds at any size of
// flood, also when the current line was among those dropped.
TEST_F(MonitorTest, ThePauseHoldsWhenAFloodReplacesEveryLineBetweenTwoRefreshes) {
  AddLines(1200);
  for (const int flood : {CLogMonitor::kMaxLines, 3 * CLogMonitor::kMaxLines, 5000}) {
    Bar().setValue(Bar().maximum() - 300);
    ASSERT_FALSE(List().Following()) << flood;
    const int paused = Bar().value();
    const QStringList shown = MonitorRows();

    AddLines(flood);
    EXPECT_EQ(MonitorRows(), shown) << flood;
    EXPECT_FALSE(List().Following()) << flood;
    EXPECT_TRUE(Paused().isVisible()) << flood;
    EXPECT_LE(Bar().value(), paused) << flood;
    EXPECT_LT(Bar().value(), Bar().maximum()) << flood;
    EXPECT_EQ(List().count(), CLogMonitor::kMaxLines) << flood;
  }
}

// A script that sends as fast as the loopback takes it: the list is refilled
// every refresh while the user reads, for as long as 256 KiB (sixteen lists'
// worth) take to go out and come back, which a sanitizer build takes a while
// to show.
TEST_F(MonitorTest, ThePauseHoldsWhileAScriptFloodsTheLoopback) {
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("flood.scr"), "#LOOP\n/0123456789ABCDEF\n#END\n")));
  Click(View().m_btnLogging);
  Click(View().m_btnExecute);
  ASSERT_TRUE(WaitUntil([&] { return List().count() == CLogMonitor::kMaxLines; }));
  List().doItemsLayout();
  Bar().setValue(Bar().maximum() / 2);  // the user scrolls up to read
  ASSERT_FALSE(List().Following());

  const QString log = QDir(LogFolder()).filePath(QStringLiteral("0000.LOG"));
  bool lost = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        lost = lost || List().Following() || !Paused().isVisible();
        return lost || QFileInfo(log).size() > 256 * 1024;
      },
      60000));
  EXPECT_FALSE(lost);
  EXPECT_LT(Bar().value(), Bar().maximum());
  Click(View().m_btnExecute);
}

TEST_F(MonitorTest, SelectedLinesCopyAsTextWithCtrlCAndTheContextMenu) {
  AddLines(4);
  List().clearSelection();
  List().item(1)->setSelected(true);
  List().item(2)->setSelected(true);
  const QString expected = MonitorLine('R', "B").trimmed() + '\n' + MonitorLine('S', "C").trimmed() + '\n';

  List().setFocus();
  QTest::keyClick(&List(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

  QGuiApplication::clipboard()->clear();
  QAction* copy = List().findChild<QAction*>(QStringLiteral("MonitorCopy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(List().actions().contains(copy));  // in the context menu
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

// The rows with their "HH:MM:SS.mmm " taken off and put into `times`; a row
// without a time is kept whole.
QStringList WithoutTimes(const QStringList& rows, QStringList& times) {
  static const QRegularExpression kTime(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
  QStringList lines;
  for (const QString& row : rows) {
    const QRegularExpressionMatch time = kTime.match(row);
    if (time.hasMatch()) times.append(time.captured().trimmed());
    lines.append(time.hasMatch() ? row.mid(time.capturedLength()) : row);
  }
  return lines;
}

TEST_F(MonitorTest, TimestampsInTheViewMenuTimeTheNextLinesAndTheSavedMonitorAndAreRemembered) {
  QAction* item = Frame().Action(ID_VIEW_TIMESTAMPS);
  ASSERT_TRUE(item->isCheckable());
  UpdateCommandUI(App(), Frame());
  EXPECT_FALSE(item->isChecked());
  AddLines(1);  // S: A, without a time

  ASSERT_TRUE(RunCommand(ID_VIEW_TIMESTAMPS));
  UpdateCommandUI(App(), Frame());
  EXPECT_TRUE(item->isChecked());
  // Out through the port from this thread, back in through the worker.
  QTest::keyClicks(View().m_edtConsole, QStringLiteral("go"));
  Click(View().m_btnSend);
  ASSERT_TRUE(WaitUntil([&] { return MonitorRows().size() == 3; }));
  QStringList times;
  const QStringList lines = WithoutTimes(MonitorRows(), times);
  EXPECT_EQ(lines, (QStringList{MonitorLine('S', "A"), MonitorLine('S', "go"), MonitorLine('R', "go")}));
  ASSERT_EQ(times.size(), 2) << MonitorRows().join('\n').toStdString();
  EXPECT_LE(times[0], times[1]);

  Dialogs().Answer("QFileDialog", [&](QWidget* dialog) { ChooseInFileDialog(dialog, PathOf("timed.mon")); });
  Click(View().m_btnSaveMonitor);
  EXPECT_EQ(QString::fromStdString(ReadBytes(PathOf("timed.mon"))), MonitorRows().join("\r\n") + "\r\n");

  Exit();
  QSettings stored = OpenSettings();
  EXPECT_TRUE(stored.value(QStringLiteral("Monitor/TimeStamps")).toBool());
  ASSERT_TRUE(Start());
  EXPECT_TRUE(App().MonitorTimestamps());
  App().Core().Channel().SendByteRun(ByteRunKind::kReceived, OneByte{'Z'});
  ASSERT_TRUE(WaitUntil([&] { return MonitorRows().size() == 1; }));
  times.clear();
  EXPECT_EQ(WithoutTimes(MonitorRows(), times), QStringList{MonitorLine('R', "Z")});
  EXPECT_EQ(times.size(), 1);

  // Off again: the next line has no time, and the setting is gone.
  ASSERT_TRUE(RunCommand(ID_VIEW_TIMESTAMPS));
  App().Core().Channel().SendByteRun(ByteRunKind::kReceived, OneByte{'Y'});
  ASSERT_TRUE(WaitForMonitorRow(MonitorLine('R', "Y")));
  Exit();
  EXPECT_FALSE(OpenSettings().contains(QStringLiteral("Monitor/TimeStamps")));
}

}  // namespace
}  // namespace trelvani::testing
