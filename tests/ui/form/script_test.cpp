// The document: opening a script (dialog, command line, recent files,
// dropped files), a script with errors, the same script twice, Reload, New,
// New and Open while a script runs, and the Code pane's reading of UTF-8 and
// Shift-JIS scripts.
#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "ui/form/command_ids.h"
#include "ui/form/trelvani_doc.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using ScriptTest = LoopbackTest;

// The parser reports one status text for each copy of this line, so a test sets the number of
// texts by how often it appends it. The line end lets copies follow one another.
constexpr char kBadLine[] = "#BOGUS\n";

TEST_F(ScriptTest, OpeningThroughTheDialogShowsTheListingAndEnablesExecute) {
  const QString script = MakeFile(QStringLiteral("test.scr"), "/AB\n");
  // The answer is set up before the command, because the dialog opens and closes inside
  // RunCommand. A later answer would find the dialog already waiting.
  Dialogs().Answer("QFileDialog", [&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    EXPECT_EQ(files->nameFilters(), (QStringList{"Script Files (*.scr *.txt)", "全てのファイル (*)"}));
    ChooseInFileDialog(files, script);
  });
  ASSERT_TRUE(RunCommand(ID_FILE_OPEN));

  EXPECT_TRUE(Dialogs().AllAnswered());
  // The script sets no log extension, yet the listing begins with the default, LOG. Step 0 shows
  // the data in hexadecimal: A is 41, B is 42.
  EXPECT_EQ(CodePane(), QStringLiteral("f: LFEXT LOG\n0: DATA 41 42\n"));
  EXPECT_TRUE(View().m_btnExecute->isEnabled());
  EXPECT_TRUE(View().m_btnSaveCode->isEnabled());
  EXPECT_EQ(Frame().windowTitle(), QStringLiteral("test.scr - Trelvani"));
  EXPECT_EQ(App().GetDocument().m_scriptName, QStringLiteral("test"));
  ASSERT_EQ(App().RecentFiles().Paths(), QStringList{script});
  EXPECT_EQ(Frame().RecentFileActions()[0]->text(), QStringLiteral("&1 ") + QDir::toNativeSeparators(script));
  EXPECT_TRUE(Frame().RecentFileActions()[0]->isVisible());
  EXPECT_FALSE(Frame().Action(ID_FILE_MRU_FILE1)->isVisible());

  // Ctrl+S has nothing to save and leaves the script alone.
  QTest::keyClick(&Frame(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadBytes(script), "/AB\n");
}

TEST_F(ScriptTest, ErrorsBecomeStatusTextsAndTheSameScriptIsNotCompiledTwice) {
  const QString script = MakeFile(QStringLiteral("bad.scr"), std::string("/A\n") + kBadLine);
  ASSERT_TRUE(App().OpenDocumentFile(script));
  ASSERT_EQ(StatusTexts().size(), 1u);
  EXPECT_TRUE(QString::fromStdString(StatusTexts()[0]).startsWith(QStringLiteral("1: [Parser] ")));
  // The pane is drawn some time after the text joins the list, so its content is waited for, while
  // the list can be read at once.
  EXPECT_TRUE(WaitUntil([&] { return StatusPane() == QString::fromStdString(StatusTexts()[0]) + "\n"; }));
  EXPECT_TRUE(View().m_btnClearStatus->isEnabled());
  EXPECT_TRUE(View().m_btnExecute->isEnabled());  // opened all the same

  // Clearing first gives the next check its meaning: a second compile would put the error text
  // back into the empty list.
  Click(View().m_btnClearStatus);
  EXPECT_TRUE(StatusTexts().empty());
  ASSERT_TRUE(App().OpenDocumentFile(script));  // the open script: not read again
  EXPECT_TRUE(StatusTexts().empty());

  ASSERT_TRUE(RunCommand(ID_FILE_NEW));
  ASSERT_TRUE(App().OpenDocumentFile(script));  // after New it is compiled again
  EXPECT_EQ(StatusTexts().size(), 1u);
}

TEST_F(ScriptTest, NewClearsTheScriptButKeepsItsLogExtension) {
  // TXT differs from the default LOG, so a kept extension can be told from a reset one. The bad
  // line leaves a status text for New to clear.
  ASSERT_TRUE(
      App().OpenDocumentFile(MakeFile(QStringLiteral("ext.scr"), std::string("#f:LFEXT TXT\n/A\n") + kBadLine)));
  EXPECT_EQ(App().LoggingFile().GetLogFileExtension(), "TXT");

  ASSERT_TRUE(RunCommand(ID_FILE_NEW));

  EXPECT_EQ(App().LoggingFile().GetLogFileExtension(), "TXT");
  EXPECT_EQ(CodePane(), QString());
  EXPECT_TRUE(StatusTexts().empty());
  EXPECT_FALSE(View().m_btnExecute->isEnabled());
  EXPECT_FALSE(View().m_btnSaveCode->isEnabled());
  EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Untitled - Trelvani"));
  EXPECT_EQ(App().GetDocument().m_scriptName, QStringLiteral("ext"));  // still the default name of the saves
}

TEST_F(ScriptTest, TheCodePaneReadsUtf8AndShiftJisScripts) {
  // The bytes are spelled out so that each script's encoding doesn't depend on this source file's.
  // Byte 83 can't begin a UTF-8 character, so the second script is not valid UTF-8 and has to be
  // read as Shift-JIS.
  const struct {
    const char* name;
    std::string bytes;
  } scripts[] = {
      {"utf8.scr", "#LOG \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n"},  // テスト in UTF-8
      {"sjis.scr", "#LOG \x83\x65\x83\x58\x83\x67\n"},              // テスト in Shift-JIS
  };
  for (const auto& script : scripts) {
    ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QString::fromLatin1(script.name), script.bytes)));
    EXPECT_TRUE(CodePane().contains(QStringLiteral("LOG テスト"))) << script.name << ": " << CodePane().toStdString();
  }
}

TEST_F(ScriptTest, DroppedFilesOpenOneAfterTheOtherAndAMissingRecentFileLeavesTheList) {
  const QString first = MakeFile(QStringLiteral("first.scr"), "/1\n");
  const QString second = MakeFile(QStringLiteral("second.scr"), "/2\n");
  // Both events keep only a pointer to this data, so it must outlive them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Frame(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&Frame(), &drop);

  // sendEvent returns after the drop is handled, so nothing is waited for. The files open in the
  // order of the URLs: the last one stays open and heads the recent list.
  EXPECT_EQ(Frame().windowTitle(), QStringLiteral("second.scr - Trelvani"));
  EXPECT_EQ(CodePane(), QStringLiteral("f: LFEXT LOG\n0: DATA 32\n"));
  ASSERT_EQ(App().RecentFiles().Paths(), (QStringList{second, first}));

  QFile::remove(first);
  // Entry 1 is the older file, first.scr, just deleted. Choosing it gives one message and drops it
  // from the list.
  Frame().RecentFileActions()[1]->trigger();
  EXPECT_EQ(Dialogs().Messages().size(), 1);
  EXPECT_EQ(App().RecentFiles().Paths(), QStringList{second});
  EXPECT_EQ(Frame().windowTitle(), QStringLiteral("second.scr - Trelvani"));  // the open script stays
}

TEST_F(ScriptTest, NewOpenAndReloadStopARunningScriptFirstAndSaySo) {
  // The wait keeps the script running until the change under test interrupts it.
  const QString waiting = MakeFile(QStringLiteral("wait.scr"), "#WAIT TIME 60\n");
  const QString other = MakeFile(QStringLiteral("other.scr"), "/B\n");
  const struct {
    const char* change;
    // An ASSERT inside one of these lambdas returns from the lambda only, so the loop's checks
    // after run() are still made.
    std::function<void()> run;
  } changes[] = {
      {"New", [&] { ASSERT_TRUE(RunCommand(ID_FILE_NEW)); }},
      {"Open", [&] { ASSERT_TRUE(App().OpenDocumentFile(other)); }},
      {"Reload", [&] { QTest::keyClick(&Frame(), Qt::Key_F5); }},
  };
  for (const auto& change : changes) {
    // New empties the status texts of the round before, so that text 0 below belongs to this
    // round.
    ASSERT_TRUE(RunCommand(ID_FILE_NEW));
    ASSERT_TRUE(App().OpenDocumentFile(waiting));
    Click(View().m_btnExecute);
    // Without a running script the checks for a stopped engine would pass and prove nothing.
    ASSERT_TRUE(App().Core().GetEngine().EngineIsRunning()) << change.change;

    change.run();

    // Checked without waiting: the engine must have stopped by the time the change returns.
    EXPECT_FALSE(App().Core().GetEngine().EngineIsRunning()) << change.change;
    EXPECT_FALSE(View().m_btnExecute->isChecked()) << change.change;
    ASSERT_FALSE(StatusTexts().empty()) << change.change;
    // The stop is told before anything else and names the script that ran: in the Open round that
    // is wait.scr, not other.scr.
    EXPECT_EQ(StatusTexts()[0], "実行中のスクリプトを停止した[wait.scr]") << change.change;
  }
  // Nothing runs: nothing to stop, nothing said.
  ASSERT_TRUE(RunCommand(ID_FILE_NEW));
  EXPECT_TRUE(StatusTexts().empty());
}

TEST_F(ScriptTest, ReloadReadsAndCompilesTheOpenScriptAgain) {
  EXPECT_FALSE(RunCommand(ID_FILE_RELOAD));  // no script yet
  const QString script = MakeFile(QStringLiteral("edit.scr"), "/A\n");
  ASSERT_TRUE(App().OpenDocumentFile(script));
  ASSERT_EQ(CodePane(), QStringLiteral("f: LFEXT LOG\n0: DATA 41\n"));

  // The new content shows in two ways when it is read: the data goes from 41 to 42, and the bad
  // line adds a status text.
  WriteBytes(script, std::string("/B\n") + kBadLine);
  ASSERT_TRUE(App().OpenDocumentFile(script));  // the open script: kept as it was
  EXPECT_EQ(CodePane(), QStringLiteral("f: LFEXT LOG\n0: DATA 41\n"));
  QTest::keyClick(&Frame(), Qt::Key_F5);
  EXPECT_EQ(CodePane(), QStringLiteral("f: LFEXT LOG\n0: DATA 42\n"));
  // The first compile reported nothing, so this one text comes from the reload.
  EXPECT_EQ(StatusTexts().size(), 1u);
  EXPECT_EQ(Frame().windowTitle(), QStringLiteral("edit.scr - Trelvani"));

  // A script gone from its folder: the user is told, and what was open stays.
  QFile::remove(script);
  // The command counts as run even though the file can't be read; the failure shows only in the
  // message box.
  ASSERT_TRUE(RunCommand(ID_FILE_RELOAD));
  EXPECT_EQ(Dialogs().Messages().size(), 1);
  EXPECT_EQ(CodePane(), QStringLiteral("f: LFEXT LOG\n0: DATA 42\n"));

  ASSERT_TRUE(RunCommand(ID_FILE_NEW));
  EXPECT_FALSE(RunCommand(ID_FILE_RELOAD));
}

TEST_F(ScriptTest, TheStatusBarCountsAnOpensMessagesAndShowsTheFirst) {
  // Two bad lines give two texts, hence the 2 in the idle text, followed by the first of them.
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("two.scr"), std::string("/A\n") + kBadLine + kBadLine)));
  ASSERT_EQ(StatusTexts().size(), 2u);
  EXPECT_EQ(Frame().IdleText(), QStringLiteral("メッセージ 2 件: ") + QString::fromStdString(StatusTexts()[0]));
  EXPECT_TRUE(View().m_btnExecute->isEnabled());  // such a script runs all the same

  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("good.scr"), "/A\n")));
  EXPECT_EQ(Frame().IdleText(), QStringLiteral("レディ"));
  // good.scr was opened in between, so two.scr is compiled again and its texts return. Clearing
  // them must bring back the ready text too.
  ASSERT_TRUE(App().OpenDocumentFile(PathOf(QStringLiteral("two.scr"))));
  Click(View().m_btnClearStatus);
  EXPECT_EQ(Frame().IdleText(), QStringLiteral("レディ"));
}

using CommandLineTest = ProgramTest;

TEST_F(CommandLineTest, TheScriptOnTheCommandLineIsOpenedWithItsMessages) {
  const QString script = MakeFile(QStringLiteral("start.scr"), std::string("/A\n") + kBadLine);
  // This fixture leaves the start to the test, which can so pass arguments to the program.
  ASSERT_TRUE(Start({script}));
  EXPECT_EQ(Frame().windowTitle(), QStringLiteral("start.scr - Trelvani"));
  EXPECT_EQ(StatusTexts().size(), 1u);
  EXPECT_TRUE(View().m_btnExecute->isEnabled());
}

TEST_F(CommandLineTest, AScriptThatCannotBeReadEndsTheStart) {
  // PathOf only names a file in the test's folder and nothing creates it, so the open fails and
  // Start returns false.
  EXPECT_FALSE(Start({PathOf(QStringLiteral("missing.scr"))}));
  // An ASSERT, because last() must not be called on an empty list.
  ASSERT_FALSE(Dialogs().Messages().isEmpty());
  EXPECT_TRUE(Dialogs().Messages().last().startsWith(QStringLiteral("スクリプトを開けない[")));
}

}  // namespace
}  // namespace trelvani::testing
