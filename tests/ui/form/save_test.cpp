// The three saves: their dialogs' default names and file types, and the
// exact bytes of the saved files, under an ASCII name and a Japanese one.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <ostream>
#include <string>

#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using SaveTest = LoopbackTest;

// The button is a pointer to member, so a table can name it without a view; `View().*save.button`
// finds the widget when the case runs.
struct SaveCase {
  QPushButton* CTrelvaniView::*button;
  QString defaultName;
  QStringList filters;
};

// Saves through `button`'s dialog into `path`, checking what the dialog proposes.
void SaveThroughDialog(DialogAnswerer& dialogs, QPushButton* button, const SaveCase& save, const QString& path) {
  // The answer is registered before the click that opens the dialog. It holds references to this
  // function's arguments, so it has to run before the function returns, which the AllAnswered
  // check after the click confirms.
  dialogs.Answer("QFileDialog", [&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    EXPECT_EQ(files->nameFilters(), save.filters);
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
    // This is the name Qt's own file dialog gives its edit field. If the field is not found, the
    // name compares as empty and the check fails instead of dereferencing null.
    const auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_EQ(name != nullptr ? name->text() : QString(), save.defaultName);
    ChooseInFileDialog(files, path);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(dialogs.AllAnswered());
}

// Every line gets its end, the last one too: {"a", "b"} becomes "a\r\nb\r\n", and an empty list an
// empty string.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The script's name, and the folder the panes are saved into: a Japanese
// name crosses to the core as UTF-8 on every platform.
struct SaveNames {
  const char* label;
  const char* script;
  const char* folder;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SaveNames.
void PrintTo(const SaveNames& names, std::ostream* out) {
  *out << names.label;
}

class SaveUnderNamesTest : public LoopbackTest, public ::testing::WithParamInterface<SaveNames> {};

TEST_P(SaveUnderNamesTest, EachPaneIsSavedLineByLineWithCrLfUnderTheScriptsName) {
  const QString script = QString::fromUtf8(GetParam().script);
  const QDir folder(PathOf(QString::fromUtf8(GetParam().folder)));
  ASSERT_TRUE(QDir().mkpath(folder.path()));
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(script + ".scr", "/AB\n#BOGUS\n#WAIT TIME 1 MS\n")));
  App().Core().Channel().SendByteRun(ByteRunKind::kSent, OneByte{'Z'});
  App().Core().Channel().SendByteRun(ByteRunKind::kReceived, OneByte{0x0D});
  // A click on a disabled button does nothing and would leave the dialog's answer unused, so both
  // buttons must be enabled first.
  ASSERT_TRUE(WaitUntil([&] { return View().m_btnSaveMonitor->isEnabled() && View().m_btnSaveStatus->isEnabled(); }));

  const QStringList anyFile{QStringLiteral("全てのファイル (*)")};
  const SaveCase saves[] = {
      {&CTrelvaniView::m_btnSaveMonitor, script + ".mon", QStringList{"Log Monitor (*.mon)"} + anyFile},
      {&CTrelvaniView::m_btnSaveCode, script + ".cod", QStringList{"Script Code (*.cod)"} + anyFile},
      {&CTrelvaniView::m_btnSaveStatus, script + ".err", QStringList{"Error Status (*.err)"} + anyFile},
  };
  for (const SaveCase& save : saves) {
    SaveThroughDialog(Dialogs(), View().*save.button, save, folder.filePath(save.defaultName));
  }

  EXPECT_EQ(ReadBytes(folder.filePath(script + ".mon")),
            (MonitorLine('S', "Z") + "\r\n" + MonitorLine('R', "\r") + "\r\n").toStdString());
  // "/AB" gives the character codes 41 42; "#BOGUS" leaves no code line, so the wait after it is
  // numbered 1.
  EXPECT_EQ(ReadBytes(folder.filePath(script + ".cod")), "f: LFEXT LOG\r\n0: DATA 41 42\r\n1: WAIT TIME 1\r\n");
  // Without this check, an empty pane and an empty file would compare equal below.
  ASSERT_EQ(StatusTexts().size(), 1u);
  EXPECT_EQ(ReadBytes(folder.filePath(script + ".err")), CrLfLines(StatusTexts()));
}

// The label becomes part of the test's name, where GoogleTest accepts only ASCII letters, digits
// and underscores, so the Japanese script name cannot serve.
INSTANTIATE_TEST_SUITE_P(Names, SaveUnderNamesTest,
                         ::testing::Values(SaveNames{"Ascii", "test", "."},
                                           SaveNames{"Japanese", "バージョン確認", "保存先"}),
                         [](const ::testing::TestParamInfo<SaveNames>& test) { return std::string(test.param.label); });

TEST_F(SaveTest, WithoutAScriptTheNameIsTrelvaniAndCancellingWritesNothing) {
  // No script is opened here, but one sent byte gives the monitor something to save.
  App().Core().Channel().SendByteRun(ByteRunKind::kSent, OneByte{'Z'});
  ASSERT_TRUE(WaitUntil([&] { return View().m_btnSaveMonitor->isEnabled(); }));
  Dialogs().Answer("QFileDialog", [&](QWidget* dialog) {
    const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_EQ(name != nullptr ? name->text() : QString(), QStringLiteral("Trelvani.mon"));
    qobject_cast<QFileDialog*>(dialog)->reject();
  });
  Click(View().m_btnSaveMonitor);
  EXPECT_TRUE(Dialogs().AllAnswered());
  EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("Trelvani.mon"))));
}

}  // namespace
}  // namespace trelvani::testing
