// The Log monitor's pause under a real X server: the wheel turns that scroll
// it up arrive through the X input path (xdotool) while a script floods the
// loopback, with the window really drawn, as a user at the screen sees it.
// Run by ctest under xvfb-run on the xcb platform.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>

#include "ui/shell/command_wiring.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

class X11MonitorTest : public LoopbackTest {
 protected:
  CMonitorListView& List() { return *View().m_lstMonitor; }
  QScrollBar& Bar() { return *List().verticalScrollBar(); }
  QLabel& Paused() { return *View().m_lblPaused; }

  // Turns the mouse wheel `clicks` times over the monitor, up or down, as
  // the X server delivers it.
  void TurnWheel(bool up, int clicks) {
    const QPoint centre = List().viewport()->mapToGlobal(List().viewport()->rect().center());
    const int status =
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                           QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
                           QStringLiteral("--delay"), QStringLiteral("20"), QString::number(up ? 4 : 5)});
    ASSERT_EQ(status, 0) << "xdotool";
  }
};

TEST_F(X11MonitorTest, TheWheelPausesTheMonitorUnderAFloodUntilItIsTurnedBackDown) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  Frame().raise();
  Frame().activateWindow();
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("flood.scr"), "#LOOP\n/0123456789ABCDEF\n#END\n")));
  Click(View().m_btnLogging);
  Click(View().m_btnExecute);
  ASSERT_TRUE(WaitUntil([&] { return List().count() == CLogMonitor::kMaxLines; }, 30000));

  // The user turns the wheel up while the lines pour in, reads, and turns
  // it up again: the view stays where it was put, for as long as a MiB
  // (64 lists' worth) takes to go out and come back.
  TurnWheel(true, 5);
  ASSERT_TRUE(WaitUntil([&] { return !List().Following(); }));
  const QString log = QDir(LogFolder()).filePath(QStringLiteral("0000.LOG"));
  const qint64 start = QFileInfo(log).size();
  QElapsedTimer timer;
  timer.start();
  bool lost = false;
  int turns = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        lost = lost || List().Following() || !Paused().isVisible() || Bar().value() >= Bar().maximum();
        const qint64 received = QFileInfo(log).size() - start;
        if (!lost && received > (turns + 1) * 256 * 1024) {
          ++turns;
          TurnWheel(true, 2);
        }
        return lost || received > 1024 * 1024;
      },
      120000));
  EXPECT_FALSE(lost);
  const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
  RecordProperty("received_bytes_per_second",
                 static_cast<int>(static_cast<double>(QFileInfo(log).size() - start) / seconds));

  // With the script stopped, the wheel turned back down to the end makes it
  // follow again.
  Click(View().m_btnExecute);
  TurnWheel(false, CLogMonitor::kMaxLines / 3 + 10);
  EXPECT_TRUE(WaitUntil([&] { return List().Following() && !Paused().isVisible(); }));
}

}  // namespace
}  // namespace trelvani::testing
