// Files that go missing under the program, told in the system's own words:
// POSIX only. Windows neither removes a folder while the log file in it is
// open, nor words its reasons in the process's locale but in its own
// language.
#include <QDir>
#include <QPushButton>
#include <cerrno>
#include <system_error>

#include "ui/desktop/qt_translations.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using MissingFilesTest = LoopbackTest;

TEST_F(MissingFilesTest, AFileChangeThatCannotOpenTheNextFileSaysWhyInOneTextThatStays) {
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("change.scr"), "#FCHANGE\n")));
  Click(View().m_btnLogging);
  ASSERT_TRUE(View().m_btnLogging->isChecked());
  ASSERT_TRUE(QDir(LogFolder()).removeRecursively());

  Click(View().m_btnExecute);
  const std::string expected =
      "ログファイルを開けない[" + LogFolder().toStdString() + "] (" + std::generic_category().message(ENOENT) + ")";
  ASSERT_TRUE(WaitUntil([&] { return StatusTexts() == std::vector<std::string>{expected}; }));
  EXPECT_TRUE(WaitUntil([&] { return !View().m_btnLogging->isChecked(); }));
  EXPECT_TRUE(WaitUntil([&] { return Dialogs().Messages() == QStringList{QString::fromStdString(expected) + "\n"}; }))
      << Dialogs().Messages().join('|').toStdString();
}

TEST_F(MissingFilesTest, TheReasonAScriptCannotBeOpenedIsInTheLocalesWords) {
  const QtTranslations japanese(QLocale(QLocale::Japanese, QLocale::Japan));
  ASSERT_TRUE(japanese.Installed());
  EXPECT_FALSE(App().OpenDocumentFile(PathOf(QStringLiteral("missing.scr"))));
  ASSERT_EQ(Dialogs().Messages().size(), 1);
  EXPECT_TRUE(Dialogs().Messages()[0].endsWith(QStringLiteral("\nそのようなファイルやディレクトリはありません")))
      << Dialogs().Messages()[0].toStdString();
}

}  // namespace
}  // namespace trelvani::testing
