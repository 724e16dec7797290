// Traffic on the loopback port: running a script, the console's Send and
// Receive, an EX toggle, the Logging toggle, the gathered monitor refresh,
// a missing view inside a handler, and closing while bytes flow; and what
// Send and a script's sends show when the port is not open.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <filesystem>

#include "platform/file_system.h"
#include "ui/form/command_ids.h"
#include "ui/form/trelvani_doc.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using TrafficTest = LoopbackTest;

// The system's own reasons, in its words, that nothing is at `path` and that
// no file can be created at `path`.
std::string ReasonNothingIsAt(const std::string& path) {
  std::string reason;
  EXPECT_FALSE(MakePlatformFileSystem()->Exists(path, reason));
  return reason;
}

std::string ReasonItCannotBeCreated(const std::string& path) {
  const CreateOutcome outcome = MakePlatformFileSystem()->CreateNew(path);
  EXPECT_EQ(outcome.status, CreateStatus::kFailed);
  return outcome.error;
}

TEST_F(TrafficTest, ExecuteRunsTheScriptAndSpringsBackWhenItEnds) {
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("echo.scr"), "/AB\n:0D 0A\n#WAIT DATA :0D 0A\n")));
  Click(View().m_btnExecute);
  EXPECT_TRUE(View().m_btnExecute->isChecked() || !App().Core().GetEngine().EngineIsRunning());

  ASSERT_TRUE(WaitUntil([&] { return !View().m_btnExecute->isChecked(); }));
  EXPECT_FALSE(App().Core().GetEngine().EngineIsRunning());
  ASSERT_TRUE(WaitForMonitorRow(MonitorLine('R', "AB\r\n")));
  EXPECT_EQ(MonitorRows(), (QStringList{MonitorLine('S', "AB\r\n"), MonitorLine('R', "AB\r\n")}));
  EXPECT_TRUE(View().m_btnClearMonitor->isEnabled());
  EXPECT_TRUE(View().m_btnSaveMonitor->isEnabled());

  Click(View().m_btnClearMonitor);
  EXPECT_TRUE(MonitorRows().isEmpty());
  EXPECT_FALSE(View().m_btnClearMonitor->isEnabled());
  EXPECT_FALSE(View().m_btnSaveMonitor->isEnabled());
}

TEST_F(TrafficTest, ConsoleSendsAndInjectsItsTextUnchanged) {
  CTrelvaniView& view = View();
  QTest::keyClicks(view.m_edtConsole, QStringLiteral("ABC"));
  for (QPushButton* button : {view.m_btnSend, view.m_btnReceive, view.m_btnClearConsole}) {
    EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  }

  Click(view.m_btnSend);  // out to the port, which sends it back
  ASSERT_TRUE(WaitForMonitorRow(MonitorLine('R', "ABC")));
  EXPECT_EQ(MonitorRows().first(), MonitorLine('S', "ABC"));

  Click(view.m_btnLogging);
  ASSERT_TRUE(view.m_btnLogging->isChecked());
  Click(view.m_btnReceive);  // as if received: on the monitor and into the log file
  ASSERT_TRUE(WaitForMonitorRow(MonitorLine('R', "ABCABC")));
  EXPECT_EQ(ReadBytes(QDir(LogFolder()).filePath(QStringLiteral("0000.log"))), "ABC");
  EXPECT_EQ(view.m_edtConsole->text(), QStringLiteral("ABC"));

  Click(view.m_btnClearConsole);
  EXPECT_EQ(view.m_edtConsole->text(), QString());
  for (QPushButton* button : {view.m_btnSend, view.m_btnReceive, view.m_btnClearConsole}) {
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  }
}

TEST_F(TrafficTest, AnExToggleReleasesAScriptWaitingForIt) {
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("ex.scr"), "#f:EX1 IN\n#WAIT EX1ON\n/OK\n")));
  Click(View().m_btnExecute);
  ASSERT_TRUE(View().m_btnExecute->isChecked());
  EXPECT_TRUE(MonitorRows().isEmpty());

  Click(View().m_btnEx[0]);
  ASSERT_TRUE(WaitForMonitorRow(MonitorLine('S', "OK")));
  EXPECT_TRUE(WaitUntil([&] { return !View().m_btnExecute->isChecked(); }));
  EXPECT_TRUE(View().m_btnEx[0]->isChecked());  // the operator's state, never refreshed
}

TEST_F(TrafficTest, LoggingIntoAMissingFolderSpringsBackAndSaysWhyInTheStatusPane) {
  const std::string missing = PathOf(QStringLiteral("nowhere")).toStdString();
  App().LoggingFile().SetFolder(missing);
  Click(View().m_btnLogging);
  EXPECT_FALSE(View().m_btnLogging->isChecked());
  EXPECT_FALSE(App().LoggingFile().IsLogging());
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("nowhere"))));
  // One text: the folder once, and the system's reason in the locale's words.
  const std::string expected = "ログファイルを開けない[" + missing + "] (" + ReasonNothingIsAt(missing) + ")";
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{expected});
  EXPECT_TRUE(WaitUntil([&] { return StatusPane() == QString::fromStdString(expected) + "\n"; }));

  // The menu's start says the same; a folder that is a file cannot hold the log.
  App().LoggingFile().SetFolder(MakeFile(QStringLiteral("a-file"), "").toStdString());
  ASSERT_TRUE(RunCommand(ID_LOG_START));
  EXPECT_FALSE(View().m_btnLogging->isChecked());
  ASSERT_EQ(StatusTexts().size(), 2u);
  const std::string inAFile =
      App().LoggingFile().GetFolder() + static_cast<char>(std::filesystem::path::preferred_separator) + "0000.log";
  EXPECT_EQ(StatusTexts()[1], "ログファイルを開けない[" + inAFile + "] (" + ReasonItCannotBeCreated(inAFile) + ")");
}

TEST_F(TrafficTest, AFloodOfBytesRefreshesTheMonitorOnceAFrameAndKeeps1024Lines) {
  MainWindowChannel& channel = App().Core().Channel();
  for (int i = 0; i < 100; ++i) channel.SendByteRun(ByteRunKind::kReceived, OneByte{'A'});
  // Handled, but the list widget waits for the gathered refresh.
  EXPECT_FALSE(View().GetLogMonitor().IsEmpty());
  EXPECT_EQ(View().m_lstMonitor->count(), 0);
  ASSERT_TRUE(WaitUntil([&] { return View().m_lstMonitor->count() == 7; }));  // 100 bytes, 16 a line
  EXPECT_TRUE(View().m_btnClearMonitor->isEnabled());

  // Each change of direction starts a line: far more lines than the list keeps.
  for (int i = 0; i < 1100; ++i)
    channel.SendByteRun(i % 2 == 0 ? ByteRunKind::kSent : ByteRunKind::kReceived, OneByte{'B'});
  ASSERT_TRUE(WaitUntil([&] { return MonitorRows().last() == MonitorLine('R', "B"); }));
  EXPECT_EQ(View().m_lstMonitor->count(), CLogMonitor::kMaxLines);
  EXPECT_EQ(View().m_lstMonitor->currentRow(), CLogMonitor::kMaxLines - 1);
}

// Collects the warnings of skipped handlers while it exists.
class WarningCatcher {
 public:
  WarningCatcher() : previous_(qInstallMessageHandler(&WarningCatcher::Catch)) { caught_ = &warnings_; }
  ~WarningCatcher() {
    qInstallMessageHandler(previous_);
    caught_ = nullptr;
  }
  const QStringList& Warnings() const { return warnings_; }

 private:
  static void Catch(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && caught_ != nullptr && text.contains(QLatin1String("skipped"))) caught_->append(text);
  }
  static inline QStringList* caught_ = nullptr;
  QtMessageHandler previous_;
  QStringList warnings_;
};

TEST_F(TrafficTest, AMissingViewEndsOnlyTheHandlerThatNeededIt) {
  WarningCatcher catcher;
  QWidget* view = Frame().takeCentralWidget();
  App().GetLoggerManager().QueueConsoleByte('A');  // the worker's notice finds no view
  ASSERT_TRUE(WaitUntil([&] { return catcher.Warnings().size() == 1; })) << catcher.Warnings().join('|').toStdString();
  QAction* clear = Frame().Action(ID_CLEAR_MONITOR);
  clear->setEnabled(true);
  clear->trigger();  // and neither does a command
  EXPECT_EQ(catcher.Warnings().size(), 2);

  Frame().setCentralWidget(view);
  App().GetLoggerManager().QueueConsoleByte('B');
  EXPECT_TRUE(WaitForMonitorRow(MonitorLine('R', "B")));
  EXPECT_EQ(MonitorRows().size(), 1);
}

TEST_F(TrafficTest, ClosingWhileBytesFlowNeitherHangsNorLosesTheLogsLastBytes) {
  const std::string pattern = "0123456789ABCDEF";
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("flood.scr"), "#LOOP\n/" + pattern + "\n#END\n")));
  Click(View().m_btnLogging);
  Click(View().m_btnExecute);
  const QString log = QDir(LogFolder()).filePath(QStringLiteral("0000.LOG"));  // the script's extension
  ASSERT_TRUE(WaitUntil([&] { return QFileInfo(log).size() > 64 * 1024; }));

  CTrelvaniView& view = View();
  Frame().close();                  // returns: nothing waits for ever
  view.UpdateView(UPDATE_MONITOR);  // shows whatever the close handled last

  const std::string logged = ReadBytes(log);
  ASSERT_FALSE(logged.empty());
  for (std::size_t i = 0; i < logged.size(); ++i) {
    ASSERT_EQ(logged[i], pattern[i % pattern.size()]) << "at byte " << i;
  }
  // The last line received on the monitor is the end of the log file.
  QStringList rows;
  for (int i = 0; i < view.m_lstMonitor->count(); ++i) rows.append(view.m_lstMonitor->item(i)->text());
  const auto lastReceived =
      std::find_if(rows.rbegin(), rows.rend(), [](const QString& row) { return row.startsWith('R'); });
  ASSERT_NE(lastReceived, rows.rend());
  const QString characters = lastReceived->mid(51).trimmed();
  EXPECT_TRUE(QString::fromStdString(logged).endsWith(characters)) << characters.toStdString();
}

// The port could not be opened (as after an unplug): bytes that never went
// out are not shown as sent, but counted in a status text.
using ClosedPortTest = ProgramTest;

TEST_F(ClosedPortTest, SendsThatCannotGoOutAreCountedNotShownAsSent) {
  ASSERT_TRUE(Start());
  ASSERT_FALSE(App().GetCommunication().IsOpen());
  const std::string unsent = "送信できない[" + NoSuchPort().toStdString() + "] ";

  QTest::keyClicks(View().m_edtConsole, QStringLiteral("ABC"));
  Click(View().m_btnSend);
  ASSERT_TRUE(WaitUntil([&] { return StatusTexts() == std::vector<std::string>{unsent + "3 バイト"}; }));

  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("send.scr"), "/AB\n:0D 0A\n")));
  Click(View().m_btnExecute);  // opening the script began a new Status pane
  ASSERT_TRUE(WaitUntil([&] { return StatusTexts() == std::vector<std::string>{unsent + "4 バイト"}; }));
  EXPECT_TRUE(MonitorRows().isEmpty()) << MonitorRows().join('\n').toStdString();
}

}  // namespace
}  // namespace trelvani::testing
