// The main window as a whole working day meets it: it fits a small laptop's
// screen even in a CJK font, its pressed toggles stand out in light and dark
// themes, the form's Alt keys press its buttons before the menu bar's, a menu
// whose items share a key chooses the one that is enabled, dialogs open over
// the window with the focus where the user types, and Qt's own texts speak
// the user's language.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

#include "ui/desktop/core_paths.h"
#include "ui/desktop/qt_translations.h"
#include "ui/form/command_ids.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using WindowTest = LoopbackTest;

using ScreenTest = ProgramTest;

TEST_F(ScreenTest, TheWindowFitsA1366x768ScreenInACjkFont) {
  const ApplicationLook look;
  // The face a Japanese desktop gives every widget; its tall lines once made
  // the form taller than the screen.
  QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 10));
  ASSERT_TRUE(Start());
  Frame().activateWindow();
  const QRect screen = Frame().screen()->availableGeometry();
  ASSERT_EQ(screen.size(), QSize(1366, 768));
  EXPECT_TRUE(screen.contains(Frame().frameGeometry())) << Frame().frameGeometry().height();
  // What was once below the edge: the Status pane, EX4 and the status bar.
  for (QWidget* part : {static_cast<QWidget*>(View().m_edtStatus), static_cast<QWidget*>(View().m_btnEx[3]),
                        static_cast<QWidget*>(Frame().statusBar())}) {
    const QRect shown(part->mapTo(&Frame(), QPoint(0, 0)), part->size());
    EXPECT_TRUE(Frame().rect().contains(shown)) << part->objectName().toStdString();
    EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
  }
}

// The panes' splitters and the window's size and place, as the user left
// them, at the next start; a window kept larger than the screen, or off it,
// opens on it.
TEST_F(ScreenTest, PaneSizesAndTheWindowsGeometryAreKeptAcrossARestartAndFitTheScreen) {
  ASSERT_TRUE(Start());
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  Frame().setGeometry(QRect(40, 30, 1000, 700));
  View().m_splForm->setSizes({200, View().m_splForm->sizes()[1], 150, 120});
  const QList<int> panes = View().m_splForm->sizes();
  const QRect kept = Frame().geometry();
  Exit();

  ASSERT_TRUE(Start());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  EXPECT_EQ(Frame().geometry(), kept);
  EXPECT_EQ(View().m_splForm->sizes(), panes);
  Frame().setGeometry(QRect(900, 500, 1300, 900));  // far larger than the screen's room from there
  Exit();

  ASSERT_TRUE(Start());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  EXPECT_TRUE(Frame().screen()->availableGeometry().contains(Frame().frameGeometry())) << Frame().frameGeometry().x();
}

// The status bar says where the log goes: the folder, or while logging the
// file, a long path cut in the middle, whole in the tooltip; a folder chosen
// in its dialog at once. The folder dialog shows the folder in use, "." resolved.
TEST_F(WindowTest, TheStatusBarShowsWhereTheLogGoesAndTheFolderDialogTheFolderInUse) {
  const QLabel& field = Frame().LogFileField();
  const QString folder = QDir::toNativeSeparators(LogFolder());
  EXPECT_TRUE(field.isVisible());
  EXPECT_EQ(field.toolTip(), folder);
  ASSERT_TRUE(field.text().startsWith(QStringLiteral("ログの保存先: "))) << field.text().toStdString();
  const QString shownFolder = field.text().mid(QStringLiteral("ログの保存先: ").size());
  EXPECT_TRUE(shownFolder == folder ||
              (shownFolder.contains(QChar(0x2026)) && shownFolder.endsWith(QStringLiteral("logs"))))
      << shownFolder.toStdString();

  Click(View().m_btnLogging);
  ASSERT_TRUE(App().LoggingFile().IsLogging());
  const QFileInfo file(WindowPath(App().LoggingFile().CurrentFileName()));
  EXPECT_TRUE(field.text().startsWith(QStringLiteral("ログ: "))) << field.text().toStdString();
  EXPECT_TRUE(field.text().endsWith(file.fileName())) << field.text().toStdString();
  EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("0000.")));
  EXPECT_EQ(field.toolTip(), QDir::toNativeSeparators(QDir(LogFolder()).absoluteFilePath(file.fileName())));
  Click(View().m_btnLogging);

  // A deep folder chosen in the dialog: shown at once, its start and end.
  const QString deep =
      PathOf(QStringLiteral("a-folder-with-a-long-name/and-another-one-below-it/and-the-logs-of-today"));
  QDir().mkpath(deep);
  Dialogs().Answer("QFileDialog", [&](QWidget* dialog) { ChooseInFileDialog(dialog, deep); });
  ASSERT_TRUE(RunCommand(ID_LOG_FOLDER));
  EXPECT_EQ(field.toolTip(), QDir::toNativeSeparators(deep));
  EXPECT_TRUE(field.text().contains(QChar(0x2026))) << field.text().toStdString();
  EXPECT_TRUE(field.text().endsWith(QStringLiteral("today"))) << field.text().toStdString();
  EXPECT_LT(field.text().size(), QStringLiteral("ログの保存先: ").size() + deep.size());

  App().LoggingFile().SetFolder(".");
  QString shown;
  Dialogs().Answer("QFileDialog", [&](QWidget* dialog) {
    shown = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
    static_cast<QDialog*>(dialog)->reject();
  });
  ASSERT_TRUE(RunCommand(ID_LOG_FOLDER));
  EXPECT_EQ(shown, QDir::currentPath());
  EXPECT_EQ(App().LoggingFile().GetFolder(), ".");  // cancelled: the setting stays as it was
}

// How far apart two colours are, summed over red, green and blue.
int Distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The colour of most of a button's pixels: its face.
QColor Face(QPushButton* button) {
  const QImage image = button->grab().toImage();
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  return QColor::fromRgb(most.key());
}

TEST_F(ScreenTest, APressedToggleIsDrawnInTheHighlightColourInLightAndDarkThemes) {
  const ApplicationLook look;
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 45));
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  for (const QPalette& theme : {QApplication::palette(), dark}) {
    QApplication::setPalette(theme);  // the desktop's theme, as the program starts in it
    ASSERT_TRUE(Start({MakeFile(QStringLiteral("a.scr"), "/A\n")}));
    Frame().activateWindow();  // the highlight of an active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    for (QPushButton* toggle : {View().m_btnLogging, View().m_btnExecute, View().m_btnEx[0], View().m_btnEx[3]}) {
      toggle->setChecked(false);
      const QColor released = Face(toggle);
      toggle->setChecked(true);
      const QColor pressed = Face(toggle);
      toggle->setChecked(false);
      EXPECT_LT(Distance(pressed, theme.color(QPalette::Highlight)), 30) << toggle->objectName().toStdString();
      EXPECT_GT(Distance(pressed, released), 120) << toggle->objectName().toStdString();
    }
    Exit();
  }
}

TEST_F(WindowTest, AltSPressesSendWhileItIsEnabledAndOpensTheSettingsMenuOtherwise) {
  Frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
  QLineEdit* console = View().m_edtConsole;
  console->setFocus();
  QTest::keyClicks(console, QStringLiteral("AB"));
  // Every press sends: none goes to the menu bar, none types into the console.
  QTest::keyClick(console, Qt::Key_S, Qt::AltModifier);
  QTest::keyClick(console, Qt::Key_S, Qt::AltModifier);
  // The worker writes each press as it comes: the plug may answer the first
  // before the second goes out.
  const QStringList together{MonitorLine('S', "ABAB"), MonitorLine('R', "ABAB")};
  const QStringList apart{MonitorLine('S', "AB"), MonitorLine('R', "AB"), MonitorLine('S', "AB"),
                          MonitorLine('R', "AB")};
  ASSERT_TRUE(WaitUntil([&] { return MonitorRows() == together || MonitorRows() == apart; }))
      << MonitorRows().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(console->text(), QStringLiteral("AB"));
  EXPECT_TRUE(console->hasFocus());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

  // Other form keys too: Alt+2 is Clear(&2).
  QTest::keyClick(console, Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(console->text(), QString());

  // With Send disabled, the key is the menu bar's: 設定(&S).
  QTest::keyClick(console, Qt::Key_S, Qt::AltModifier);
  ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), QStringLiteral("設定(&S)"));
  menu->close();
}

// Opens `menu` and types `key` into it.
void TypeIntoMenu(QMenu* menu, Qt::Key key) {
  menu->popup(QPoint(0, 0));
  ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
  QTest::keyClick(menu, key);
}

TEST_F(WindowTest, AKeySharedByARunMenuItemAndADisabledOneChoosesTheEnabledOneAtOnce) {
  ASSERT_TRUE(App().OpenDocumentFile(MakeFile(QStringLiteral("wait.scr"), "#WAIT TIME 60\n")));
  QMenu* run = Frame().Menus()[3];
  ASSERT_EQ(run->title(), QStringLiteral("実行(&E)"));
  const struct {
    Qt::Key key;
    std::function<bool()> state;
    bool expected;
  } presses[] = {
      {Qt::Key_X, [&] { return App().Core().GetEngine().EngineIsRunning(); }, true},   // start
      {Qt::Key_X, [&] { return App().Core().GetEngine().EngineIsRunning(); }, false},  // stop
      {Qt::Key_L, [&] { return App().LoggingFile().IsLogging(); }, true},              // log start
      {Qt::Key_L, [&] { return App().LoggingFile().IsLogging(); }, false},             // log stop
  };
  for (const auto& press : presses) {
    TypeIntoMenu(run, press.key);
    EXPECT_EQ(press.state(), press.expected) << QKeySequence(press.key).toString().toStdString();
    EXPECT_FALSE(run->isVisible());
  }
}

TEST_F(WindowTest, ThePortDialogOpensOnThePortNameAndMessageBoxesOverTheWindow) {
  Dialogs().Answer("trelvani::CDlgCommunicationPortSetup", [](QWidget* dialog) {
    auto* name = dialog->findChild<QComboBox*>(QStringLiteral("PortName"));
    EXPECT_TRUE(dialog->focusWidget() == name || dialog->focusWidget() == name->lineEdit());
    dialog->findChild<QPushButton*>(QStringLiteral("IDCANCEL"))->click();
  });
  ASSERT_TRUE(RunCommand(ID_PORT_SETUP));

  QWidget* parent = nullptr;
  Dialogs().Answer("QMessageBox", [&](QWidget* box) {
    parent = box->parentWidget();
    qobject_cast<QMessageBox*>(box)->accept();
  });
  EXPECT_FALSE(App().OpenDocumentFile(PathOf(QStringLiteral("missing.scr"))));
  EXPECT_TRUE(Dialogs().AllAnswered());
  EXPECT_EQ(parent, &Frame());
}

TEST_F(WindowTest, QtsOwnDialogsSpeakJapaneseInAJapaneseLocale) {
  const QtTranslations japanese(QLocale(QLocale::Japanese, QLocale::Japan));
  ASSERT_TRUE(japanese.Installed());

  App().Core().Channel().SendByteRun(ByteRunKind::kSent, OneByte{'Z'});
  ASSERT_TRUE(WaitUntil([&] { return View().m_btnSaveMonitor->isEnabled(); }));
  Dialogs().Answer("QFileDialog", [](QWidget* dialog) {
    const QString fileName = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
    EXPECT_TRUE(fileName.startsWith(QStringLiteral("ファイル名"))) << fileName.toStdString();
    const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    qobject_cast<QFileDialog*>(dialog)->reject();
  });
  Click(View().m_btnSaveMonitor);
  EXPECT_TRUE(Dialogs().AllAnswered());
}

}  // namespace
}  // namespace trelvani::testing
