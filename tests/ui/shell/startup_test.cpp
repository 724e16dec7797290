// Start-up: the defaults of empty settings, the first enabled states, the
// menus, the toolbar and the status bar.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include "ui/desktop/japanese_fonts.h"
#include "ui/desktop/settings_names.h"
#include "ui/form/command_ids.h"
#include "ui/ui_fixture.h"

namespace trelvani::testing {
namespace {

using StartupTest = ProgramTest;

// The line settings a port gets when it is opened, also for the all-zero
// record earlier versions stored when there were none.
TEST_F(StartupTest, EmptySettingsGiveTheDefaultsWithoutOpeningAnything) {
  // Both passes share one set of expectations: the first leaves the DCB value absent, the second
  // stores kDcbSize zero bytes, and each must load as DefaultDcb().
  for (const bool zeroStored : {false, true}) {
    // Clearing first in each pass keeps the passes independent and drops whatever settings were
    // stored before the test body.
    OpenSettings().clear();
    if (zeroStored) StoreSetting(QStringLiteral("CommPort/DCB"), QByteArray(static_cast<qsizetype>(kDcbSize), '\0'));
    CTrelvaniApp app;  // never started: COM1 is not opened
    app.LoadSettings();
    EXPECT_EQ(app.m_portName, "COM1");
    EXPECT_EQ(app.LoggingFile().GetFolder(), ".");
    // The streamed flag tells in a failure message which of the two passes broke.
    EXPECT_EQ(app.m_dcb, DefaultDcb()) << zeroStored;
    EXPECT_FALSE(app.GetCommunication().IsOpen());
  }
}

// Start() runs here without a port being stored first, so the program tries the one NoSuchPort()
// names. The program must still come up with its window, and the two button loops below split the
// form by whether a control has anything to act on yet.
TEST_F(StartupTest, APortThatCannotOpenIsReportedAndOnlyTheAlwaysUsableControlsAreEnabled) {
  ASSERT_TRUE(Start());

  EXPECT_FALSE(App().GetCommunication().IsOpen());
  const QString failure = QStringLiteral("オープンできない[%1]\n").arg(NoSuchPort());
  // Asserted, not just expected, because the next lines index the first message. Waiting for a
  // count of exactly one also fails the test if a second message is already there.
  ASSERT_TRUE(WaitUntil([&] { return Dialogs().Messages().size() == 1; }));
  // Only the part up to the newline is compared, as the text after it comes from the system and
  // differs between machines. The size check then proves that something does follow.
  EXPECT_TRUE(Dialogs().Messages()[0].startsWith(failure));
  EXPECT_GT(Dialogs().Messages()[0].size(), failure.size());  // with the system's reason

  EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Untitled - Trelvani"));
  const QList<QLabel*> labels = Frame().statusBar()->findChildren<QLabel*>();
  // Searches every label in the status bar, so the test does not depend on their order.
  // isVisible() also needs the window itself to be shown, not just the label.
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
    return label->text() == QStringLiteral("レディ") && label->isVisible();
  }));

  CTrelvaniView& view = View();
  for (QPushButton* disabled :
       {view.m_btnExecute, view.m_btnSaveCode, view.m_btnClearMonitor, view.m_btnSaveMonitor, view.m_btnClearConsole,
        view.m_btnSend, view.m_btnReceive, view.m_btnClearStatus, view.m_btnSaveStatus}) {
    EXPECT_FALSE(disabled->isEnabled()) << disabled->objectName().toStdString();
  }
  // These are toggles, so being enabled is not enough: each must also start released.
  for (QPushButton* enabled : {view.m_btnLogging, view.m_btnEx[0], view.m_btnEx[1], view.m_btnEx[2], view.m_btnEx[3]}) {
    EXPECT_TRUE(enabled->isEnabled()) << enabled->objectName().toStdString();
    EXPECT_FALSE(enabled->isChecked()) << enabled->objectName().toStdString();
  }
  // What the monitor asks for: which font answers depends on the machine's fonts.
  const QFont monitorFont = view.m_lstMonitor->font();
  EXPECT_TRUE(monitorFont.fixedPitch());
  EXPECT_EQ(monitorFont.styleHint(), QFont::TypeWriter);
  // The platform's Japanese faces: after the desktop's font for the window,
  // first for the monitor.
  const QStringList windowFamilies = QApplication::font().families();
  // Only membership is checked here, because the desktop's own families come first and their
  // number varies.
  for (const QString& japanese : JapaneseTextFamilies()) {
    EXPECT_TRUE(windowFamilies.contains(japanese)) << japanese.toStdString();
  }
  const QStringList fixedPitch = JapaneseFixedPitchFamilies();
  // For the monitor the order matters: the first fixedPitch.size() families must be exactly these.
  // If the font lists fewer, mid() returns a shorter list and the comparison fails without reading
  // out of range.
  EXPECT_EQ(monitorFont.families().mid(0, fixedPitch.size()), fixedPitch);
}

// The menu bar as the user reads it: titles, entries (after a tab the key in
// the key column, which the menu draws after a tab in the text, or else from
// the shortcut), separators ("-").
QStringList MenuTexts(const CMainFrame& frame) {
  // Builds one flat list, with a title ending in a colon marking where each menu begins, so a
  // single comparison covers menus, entries and order.
  QStringList texts;
  for (QMenu* menu : frame.Menus()) {
    texts.append(menu->title() + QLatin1Char(':'));
    for (QAction* action : menu->actions()) {
      // Tested before visibility, so a separator is listed even if it is hidden, whereas a hidden
      // entry leaves no trace in the list.
      if (action->isSeparator()) {
        texts.append(QStringLiteral("-"));
      } else if (action->isVisible()) {
        // An entry with text "A" and shortcut F5 becomes "A", tab, "F5". If the text already holds
        // a tab it is taken as it is, so the key is not listed twice.
        const bool keyInText = action->text().contains(QLatin1Char('\t'));
        texts.append(action->text() + (keyInText || action->shortcut().isEmpty()
                                           ? QString()
                                           : QLatin1Char('\t') + action->shortcut().toString()));
      }
    }
  }
  return texts;
}

TEST_F(StartupTest, MenusToolbarAndPromptsHaveTheirTextsOrderAndKeys) {
  ASSERT_TRUE(Start());
  const QStringList expected{"ファイル(&F):",
                             "スクリプトをクリア(&N)\tCtrl+N",
                             "スクリプトを開く...(&O)\tCtrl+O",
                             "スクリプトを再読み込み(&R)\tF5",
                             "-",
                             "ログ表示をファイルに保存(&L)...",
                             "コードをファイルに保存(&C)...",
                             "ステータス表示をファイルに保存(&S)...",
                             "-",
                             "最近使ったファイル",
                             "-",
                             "アプリケーションの終了(&X)",
                             "表示(&V):",
                             "ログ表示をクリア(&L)",
                             "コンソール入力をクリア(&C)",
                             "ステータス表示をクリア(&S)",
                             "-",
                             "タイムスタンプ(&M)",
                             "テキスト表示(&X)",
                             "検索...(&F)\tCtrl+F",
                             "-",
                             "ツール バー(&T)",
                             "ステータス バー(&U)",
                             "操作(&O):",
                             "コンソールから送信(&S)",
                             "コンソールから受信(&R)",
                             "-",
                             "DTRをオン(&D)",
                             "RTSをオン(&T)",
                             "ブレーク送信(&B)\tCtrl+B",
                             "-",
                             "ファイル送信(&F)",
                             "ファイル受信(&I)",
                             "実行(&E):",
                             "ｽｸﾘﾌﾟﾄの実行を開始(&X)",
                             "ｽｸﾘﾌﾟﾄの実行を停止(&X)",
                             "-",
                             "ﾛｸﾞﾌｧｲﾙへのｾｰﾌﾞを開始(&L)",
                             "ﾛｸﾞﾌｧｲﾙへのｾｰﾌﾞを停止(&L)",
                             "設定(&S):",
                             "ログファイルを保存するフォルダ(&L)...",
                             "通信ポート(&P)...",
                             "送信ボタン(&B)...",
                             "-",
                             "送信時に付ける行末(&E)",
                             "コンソールの文字コード(&K)",
                             "テキスト表示の行数(&N)",
                             "ヘルプ(&H):",
                             "バージョン情報 Trelvani(&A)..."};
  // Comparing whole lists makes an added, missing or moved entry fail, so a change to any menu
  // needs the same change in the list above.
  EXPECT_EQ(MenuTexts(Frame()), expected);

  // MenuTexts() accepts a key that is merely written in the text, so the list alone would not
  // prove that the shortcut is set on the action. These lines check the actions themselves.
  EXPECT_EQ(Frame().Action(ID_FILE_NEW)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
  EXPECT_EQ(Frame().Action(ID_FILE_OPEN)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_EQ(Frame().Action(ID_FILE_RELOAD)->shortcut(), QKeySequence(QStringLiteral("F5")));
  EXPECT_EQ(Frame().Action(ID_VIEW_FIND)->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
  EXPECT_FALSE(Frame().Action(ID_FILE_MRU_FILE1)->isEnabled());
  EXPECT_EQ(Frame().Action(ID_LOG_START)->statusTip(), QStringLiteral("ﾛｸﾞファイルへのｾｰﾌﾞを開始します"));
  // The doubled backslash is one backslash character in the tip, not a line break.
  EXPECT_EQ(Frame().Action(ID_APP_EXIT)->statusTip(),
            QStringLiteral("アプリケーションを終了し、ファイルの保存を指示\\終了"));
  EXPECT_EQ(Frame().Action(ID_SAVE_CODE)->statusTip(), QString());

  // Toolbar: New, Open, DTR, RTS, Break, About, each with its tooltip.
  QStringList toolbar;
  for (QAction* action : Frame().ToolBar()->actions()) {
    toolbar.append(action->isSeparator() ? QStringLiteral("-") : action->toolTip());
  }
  // The parentheses around the list keep the macro from splitting it at its commas.
  EXPECT_EQ(toolbar, (QStringList{"スクリプトをクリア", "スクリプトを開く", "-", "DTRの切り替え", "RTSの切り替え",
                                  "ブレーク送信", "-", "バージョン情報"}));

  // The View menu hides and shows the toolbar and the status bar.
  for (const int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
    // The two bars have different pointer types, so one is cast to QWidget* to give the
    // conditional a common type.
    QWidget* bar = id == ID_VIEW_TOOLBAR ? static_cast<QWidget*>(Frame().ToolBar()) : Frame().statusBar();
    // The first run hides the bar and the second shows it again, which relies on both bars
    // starting shown. isHidden() reports the bar's own state, whether or not the window is on
    // screen.
    ASSERT_TRUE(RunCommand(id));
    EXPECT_TRUE(bar->isHidden());
    ASSERT_TRUE(RunCommand(id));
    EXPECT_FALSE(bar->isHidden());
  }
}

TEST_F(StartupTest, RunAndLogCommandsAreEnabledExactlyWhenTheirOppositeIsNot) {
  // Settings are stored before Start() so that the program finds them when it loads. The script
  // only waits, which keeps it running while the checks between start and stop are made.
  StoreSetting(QStringLiteral("LogFile/DirectoryName"), folder_.path());
  StoreSetting(QStringLiteral("CommPort/PortName"), QStringLiteral("loopback"));
  ASSERT_TRUE(Start({MakeFile(QStringLiteral("wait.scr"), "#WAIT TIME 60\n")}));
  auto enabled = [this](int id) {
    // Refreshes the actions before each query, since the enabled state read without it could date
    // from before the last command.
    App().UpdateCommandUI();
    return Frame().Action(id)->isEnabled();
  };
  EXPECT_TRUE(enabled(ID_SCRIPT_START));
  EXPECT_FALSE(enabled(ID_SCRIPT_STOP));
  ASSERT_TRUE(RunCommand(ID_SCRIPT_START));
  // The menu command and the form's button show one state: starting from the menu presses the
  // button, and stopping releases it.
  EXPECT_TRUE(View().m_btnExecute->isChecked());
  EXPECT_FALSE(enabled(ID_SCRIPT_START));
  EXPECT_TRUE(enabled(ID_SCRIPT_STOP));
  ASSERT_TRUE(RunCommand(ID_SCRIPT_STOP));
  EXPECT_FALSE(View().m_btnExecute->isChecked());

  EXPECT_TRUE(enabled(ID_LOG_FOLDER));
  ASSERT_TRUE(RunCommand(ID_LOG_START));
  EXPECT_TRUE(View().m_btnLogging->isChecked());
  EXPECT_FALSE(enabled(ID_LOG_START));
  // The folder can be chosen only while no log is being written, as the pair of checks before and
  // after the start shows.
  EXPECT_FALSE(enabled(ID_LOG_FOLDER));
  ASSERT_TRUE(RunCommand(ID_LOG_STOP));
  EXPECT_FALSE(View().m_btnLogging->isChecked());
  // The script sends nothing, so the file exists even though no traffic was logged, and it remains
  // after the log is stopped.
  EXPECT_TRUE(QFile::exists(folder_.filePath(QStringLiteral("0000.LOG"))));
}

}  // namespace
}  // namespace trelvani::testing
