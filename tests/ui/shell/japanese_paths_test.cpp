// Paths with Japanese names between the window and the core, which reads and
// gives them as UTF-8 on every platform (the bytes Qt's file name encoding
// gives are the system's code page on Windows, which lost them): a script
// opened from the command line, File → Open and the recent files; a log
// folder stored, logged into, shown, chosen and stored again. The panes saved
// under a Japanese name are in form/save_test.cpp.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QSettings>

#include "ui/desktop/settings_names.h"
#include "ui/form/command_ids.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using JapanesePathTest = ProgramTest;

constexpr char kScriptBytes[] = "/AB\n";

QString Listing() {
  return QStringLiteral("f: LFEXT LOG\n0: DATA 41 42\n");
}

TEST_F(JapanesePathTest, AScriptOpensFromTheCommandLineFileOpenAndTheRecentFiles) {
  const QString script = MakeFile(QStringLiteral("スクリプト/バージョン確認.scr"), kScriptBytes);
  ASSERT_TRUE(Start({script}));
  EXPECT_EQ(Frame().windowTitle(), QStringLiteral("バージョン確認.scr - Trelvani"));
  EXPECT_EQ(CodePane(), Listing());
  EXPECT_EQ(App().RecentFiles().Paths(), QStringList{script});

  ASSERT_TRUE(RunCommand(ID_FILE_NEW));
  Frame().RecentFileActions()[0]->trigger();
  EXPECT_EQ(CodePane(), Listing()) << "from the recent files";

  ASSERT_TRUE(RunCommand(ID_FILE_NEW));
  Dialogs().Answer("QFileDialog", [&](QWidget* dialog) { ChooseInFileDialog(dialog, script); });
  ASSERT_TRUE(RunCommand(ID_FILE_OPEN));
  EXPECT_EQ(CodePane(), Listing()) << "from File → Open";
  EXPECT_TRUE(StatusTexts().empty());
}

TEST_F(JapanesePathTest, LogsGoIntoAFolderWithAJapaneseNameStoredOrChosen) {
  const QString stored = PathOf(QStringLiteral("ログ/今日"));
  const QString chosen = PathOf(QStringLiteral("ログ/明日"));
  QDir().mkpath(stored);
  QDir().mkpath(chosen);
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  StoreSetting(QStringLiteral("LogFile/DirectoryName"), stored);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().LogFileField().toolTip(), QDir::toNativeSeparators(stored));

  ASSERT_TRUE(RunCommand(ID_LOG_START));
  const QString file = Frame().LogFileField().toolTip();
  EXPECT_TRUE(file.startsWith(QDir::toNativeSeparators(stored + QStringLiteral("/0000.")))) << file.toStdString();
  ASSERT_TRUE(RunCommand(ID_LOG_STOP));
  EXPECT_TRUE(QFile::exists(file)) << file.toStdString();

  Dialogs().Answer("QFileDialog", [&](QWidget* dialog) {
    EXPECT_EQ(qobject_cast<QFileDialog*>(dialog)->directory().absolutePath(), stored);
    ChooseInFileDialog(dialog, chosen);
  });
  ASSERT_TRUE(RunCommand(ID_LOG_FOLDER));
  EXPECT_EQ(Frame().LogFileField().toolTip(), QDir::toNativeSeparators(chosen));
  Exit();
  EXPECT_EQ(OpenSettings().value(QStringLiteral("LogFile/DirectoryName")).toString(), chosen);
}

}  // namespace
}  // namespace trelvani::testing
