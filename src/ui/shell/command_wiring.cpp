// The one place where the main window's menus, toolbar, buttons and edits
// meet the handlers: every command with its handler and its enabling rule
// (CTrelvaniApp::WireCommands and UpdateCommandUI). Each handler looks up the
// frame and the view when it runs and is guarded (missing_object_guard.h).
// The enabling rules run when a menu is shown.
#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

#include "ui/console/console_text.h"
#include "ui/console/send_buttons.h"
#include "ui/form/command_ids.h"
#include "ui/form/missing_object_guard.h"
#include "ui/form/trelvani_view.h"
#include "ui/shell/trelvani_app.h"
#include "ui/traffic/find_bar.h"
#include "ui/window/main_frame.h"

namespace trelvani {
namespace {

// Looked up again at each use, so no table row or connection keeps a reference to the view. The
// calls to it in this file run inside Guarded or RunGuarded, which deal with a missing object; a
// new caller needs the same.
CTrelvaniView& View(CTrelvaniApp& app) {
  return app.GetMainFrame().GetMainView();
}

// Checks the action whose data equals `value` and unchecks the others: with data 0, 1 and 2 and
// `value` 2, the third alone ends up checked. When no data matches, none is checked. setChecked
// does not emit triggered, so marking a choice does not run its handler.
void CheckChoice(QActionGroup& choices, int value) {
  for (QAction* choice : choices.actions()) choice->setChecked(choice->data().toInt() == value);
}

// isHidden is asked rather than isVisible, because isVisible is also false while the window around
// the bar is not shown; a bar that was never hidden would then be taken for a hidden one.
void ToggleVisible(QWidget& bar) {
  bar.setVisible(bar.isHidden());
}

// A named function because the six file transfer rows share this one rule.
bool CanTransfer(CTrelvaniApp& app) {
  return app.CanStartFileTransfer();
}

// Plain function pointers, so the lambdas in the table must capture nothing; what they need comes
// in through the application argument.
struct CommandRow {
  int id;
  void (*run)(CTrelvaniApp&);
  bool (*enabled)(CTrelvaniApp&);  // null: always enabled
};

// Commands of the menus and the toolbar, in the menus' order.
const CommandRow kCommands[] = {
    {ID_FILE_NEW, [](CTrelvaniApp& app) { app.OnFileNew(); }, nullptr},
    {ID_FILE_OPEN, [](CTrelvaniApp& app) { app.OnFileOpen(); }, nullptr},
    {ID_FILE_RELOAD, [](CTrelvaniApp& app) { app.OnFileReload(); }, [](CTrelvaniApp& app) { return app.CanReload(); }},
    {ID_SAVE_MONITOR, [](CTrelvaniApp& app) { View(app).OnSaveMonitor(); },
     [](CTrelvaniApp& app) { return View(app).OnUpdateMonitorCommands(); }},
    {ID_SAVE_CODE, [](CTrelvaniApp& app) { View(app).OnSaveCode(); },
     [](CTrelvaniApp& app) { return View(app).OnUpdateSaveCode(); }},
    {ID_SAVE_STATUS, [](CTrelvaniApp& app) { View(app).OnSaveStatus(); },
     [](CTrelvaniApp& app) { return View(app).OnUpdateStatusCommands(); }},
    {ID_APP_EXIT, [](CTrelvaniApp& app) { app.GetMainFrame().close(); }, nullptr},
    {ID_CLEAR_MONITOR, [](CTrelvaniApp& app) { View(app).OnClearMonitor(); },
     [](CTrelvaniApp& app) { return View(app).OnUpdateMonitorCommands(); }},
    {ID_CLEAR_CONSOLE, [](CTrelvaniApp& app) { View(app).OnClearConsole(); },
     [](CTrelvaniApp& app) { return View(app).OnUpdateConsoleCommands(); }},
    {ID_CLEAR_STATUS, [](CTrelvaniApp& app) { View(app).OnClearStatus(); },
     [](CTrelvaniApp& app) { return View(app).OnUpdateStatusCommands(); }},
    {ID_VIEW_TIMESTAMPS, [](CTrelvaniApp& app) { app.SetMonitorTimestamps(!app.MonitorTimestamps()); }, nullptr},
    {ID_VIEW_TEXT, [](CTrelvaniApp& app) { app.SetTextViewShown(!app.TextViewShown()); }, nullptr},
    {ID_VIEW_FIND, [](CTrelvaniApp& app) { View(app).OnShowFind(); }, nullptr},
    {ID_VIEW_TOOLBAR, [](CTrelvaniApp& app) { ToggleVisible(*app.GetMainFrame().ToolBar()); }, nullptr},
    {ID_VIEW_STATUS_BAR, [](CTrelvaniApp& app) { ToggleVisible(*app.GetMainFrame().statusBar()); }, nullptr},
    {ID_CONSOLE_SEND, [](CTrelvaniApp& app) { View(app).OnSend(); },
     [](CTrelvaniApp& app) { return View(app).OnUpdateConsoleCommands(); }},
    {ID_CONSOLE_RECEIVE, [](CTrelvaniApp& app) { View(app).OnReceive(); },
     [](CTrelvaniApp& app) { return View(app).OnUpdateConsoleCommands(); }},
    {ID_SCRIPT_START, [](CTrelvaniApp& app) { app.OnScriptStart(); },
     [](CTrelvaniApp& app) { return app.CanStartScript(); }},
    {ID_SCRIPT_STOP, [](CTrelvaniApp& app) { app.OnScriptStop(); },
     [](CTrelvaniApp& app) { return app.CanStopScript(); }},
    {ID_LOG_START, [](CTrelvaniApp& app) { app.OnLogStart(); },
     [](CTrelvaniApp& app) { return app.CanStartLogging(); }},
    {ID_LOG_STOP, [](CTrelvaniApp& app) { app.OnLogStop(); }, [](CTrelvaniApp& app) { return app.CanStopLogging(); }},
    {ID_LOG_FOLDER, [](CTrelvaniApp& app) { app.OnLogFolder(); },
     [](CTrelvaniApp& app) { return app.CanChangeLogFolder(); }},
    {ID_PORT_DTR, [](CTrelvaniApp& app) { app.OnPortDtr(); }, [](CTrelvaniApp& app) { return app.CanDriveLines(); }},
    {ID_PORT_RTS, [](CTrelvaniApp& app) { app.OnPortRts(); }, [](CTrelvaniApp& app) { return app.CanDriveLines(); }},
    {ID_SEND_BREAK, [](CTrelvaniApp& app) { app.OnSendBreak(); },
     [](CTrelvaniApp& app) { return app.CanDriveLines(); }},
    {ID_SEND_FILE_RAW, [](CTrelvaniApp& app) { app.OnFileTransfer(ID_SEND_FILE_RAW); }, &CanTransfer},
    {ID_SEND_FILE_XMODEM, [](CTrelvaniApp& app) { app.OnFileTransfer(ID_SEND_FILE_XMODEM); }, &CanTransfer},
    {ID_SEND_FILE_XMODEM_1K, [](CTrelvaniApp& app) { app.OnFileTransfer(ID_SEND_FILE_XMODEM_1K); }, &CanTransfer},
    {ID_SEND_FILE_YMODEM, [](CTrelvaniApp& app) { app.OnFileTransfer(ID_SEND_FILE_YMODEM); }, &CanTransfer},
    {ID_RECEIVE_FILE_XMODEM, [](CTrelvaniApp& app) { app.OnFileTransfer(ID_RECEIVE_FILE_XMODEM); }, &CanTransfer},
    {ID_RECEIVE_FILE_YMODEM, [](CTrelvaniApp& app) { app.OnFileTransfer(ID_RECEIVE_FILE_YMODEM); }, &CanTransfer},
    {ID_PORT_SETUP, [](CTrelvaniApp& app) { app.OnPortSetup(); }, nullptr},
    {ID_SEND_BUTTONS, [](CTrelvaniApp& app) { app.OnSendButtons(); }, nullptr},
    {ID_APP_ABOUT, [](CTrelvaniApp& app) { app.OnAppAbout(); }, nullptr},
};

// Pointers to members, so the table can be a constant that exists before any view does; WireView
// applies each row to the view it is given.
struct ButtonRow {
  QPushButton* CTrelvaniView::*button;
  void (CTrelvaniView::*handler)();
};

// The form's buttons; a button and its menu command share the handler.
const ButtonRow kButtons[] = {
    {&CTrelvaniView::m_btnLogging, &CTrelvaniView::OnLogging},
    {&CTrelvaniView::m_btnExecute, &CTrelvaniView::OnExecute},
    {&CTrelvaniView::m_btnSaveCode, &CTrelvaniView::OnSaveCode},
    {&CTrelvaniView::m_btnSend, &CTrelvaniView::OnSend},
    {&CTrelvaniView::m_btnReceive, &CTrelvaniView::OnReceive},
    {&CTrelvaniView::m_btnClearMonitor, &CTrelvaniView::OnClearMonitor},
    {&CTrelvaniView::m_btnClearStatus, &CTrelvaniView::OnClearStatus},
    {&CTrelvaniView::m_btnSaveStatus, &CTrelvaniView::OnSaveStatus},
    {&CTrelvaniView::m_btnSaveMonitor, &CTrelvaniView::OnSaveMonitor},
    {&CTrelvaniView::m_btnClearConsole, &CTrelvaniView::OnClearConsole},
};

// The view is the context object of these connections, so Qt drops them when it is destroyed. The
// lambdas hold a pointer to the application, which must therefore outlive the view. Call it once
// per view: a second call would run each handler twice per click.
void WireView(CTrelvaniApp& app, CTrelvaniView& view) {
  CTrelvaniApp* owner = &app;
  for (const ButtonRow& row : kButtons) {
    const auto handler = row.handler;
    // clicked, not toggled: it comes from the user's click and not from setChecked, so code that
    // sets a toggle's state does not start its command.
    QObject::connect(view.*row.button, &QPushButton::clicked, &view,
                     Guarded([owner, handler] { (View(*owner).*handler)(); }));
  }
  // The signal's argument has to reach the handler, so the lambda takes it and calls RunGuarded
  // itself.
  QObject::connect(view.m_findBar, &CFindBar::FindRequested, &view,
                   [owner](bool forward) { RunGuarded([&] { View(*owner).OnFind(forward); }); });
  QObject::connect(view.m_sendButtons, &CSendButtonRow::SendRequested, &view,
                   [owner](int index) { RunGuarded([&] { View(*owner).OnSendButton(index); }); });
  // toggled also fires when code changes the button's state, so the application hears of such
  // changes too. Qt emits it only on a real change, so setting the state the button already has
  // ends there.
  QObject::connect(view.m_btnHex, &QPushButton::toggled, &view, [owner](bool hex) { owner->SetConsoleHex(hex); });
  // textChanged also fires when the program sets a different text, so OnConsoleChange runs then as
  // well as on typing.
  QObject::connect(view.m_edtConsole, &QLineEdit::textChanged, &view,
                   Guarded([owner] { View(*owner).OnConsoleChange(); }));
  // Enter in the console does what Send does, when Send may.
  QObject::connect(view.m_edtConsole, &QLineEdit::returnPressed, &view, Guarded([owner] {
                     CTrelvaniView& current = View(*owner);
                     // Enter reaches this handler whatever the state of the Send button or menu
                     // command, so the enabling rule is asked here, at the moment of the key
                     // press.
                     if (current.OnUpdateConsoleCommands()) current.OnSend();
                   }));
  // Handlers count from 1, the array from 0: number 1 belongs to m_btnEx[0] and number 4 to
  // m_btnEx[3]. The number is captured by value, since the loop variable is gone when a click
  // arrives.
  for (int number = 1; number <= static_cast<int>(view.m_btnEx.size()); ++number) {
    QObject::connect(view.m_btnEx[static_cast<std::size_t>(number - 1)], &QPushButton::clicked, &view,
                     Guarded([owner, number] { View(*owner).OnEx(number); }));
  }
}

}  // namespace

// Needs the frame and its view to exist already, and must run once: connected twice, a command
// such as ID_VIEW_TIMESTAMPS would flip its setting and flip it straight back.
void CTrelvaniApp::WireCommands() {
  CTrelvaniApp& app = *this;
  CMainFrame& frame = GetMainFrame();
  CTrelvaniApp* owner = this;
  for (const CommandRow& row : kCommands) {
    const auto run = row.run;
    // triggered is not emitted by setChecked, so the check marks set in UpdateCommandUI do not run
    // the commands they belong to.
    QObject::connect(frame.Action(row.id), &QAction::triggered, &frame, Guarded([owner, run] { run(*owner); }));
  }
  // The connection carries the action's position in this list, not a file name; OnOpenRecentFile
  // gets that position when the entry is chosen.
  const QList<QAction*>& recentFiles = frame.RecentFileActions();
  for (int index = 0; index < recentFiles.size(); ++index) {
    QObject::connect(recentFiles[index], &QAction::triggered, &frame,
                     Guarded([owner, index] { owner->OnOpenRecentFile(index); }));
  }
  // aboutToShow comes before the menu is drawn, so the user sees the fresh state. Showing one menu
  // refreshes the commands of them all.
  for (QMenu* menu : frame.Menus()) {
    QObject::connect(menu, &QMenu::aboutToShow, &frame, Guarded([owner] { owner->UpdateCommandUI(); }));
  }
  // The group reports which of its actions was chosen. The action's data holds the enum's number,
  // the same number CheckChoice compares when it sets the mark.
  QObject::connect(frame.LineEndChoices(), &QActionGroup::triggered, &frame,
                   [owner](QAction* chosen) { owner->SetLineEnd(static_cast<LineEnd>(chosen->data().toInt())); });
  QObject::connect(frame.EncodingChoices(), &QActionGroup::triggered, &frame, [owner](QAction* chosen) {
    RunGuarded([&] { owner->SetConsoleEncoding(static_cast<ConsoleEncoding>(chosen->data().toInt())); });
  });
  // Here the data is a number of lines. It must not be negative, as the cast to std::size_t would
  // turn it into a huge count.
  QObject::connect(frame.ScrollBackChoices(), &QActionGroup::triggered, &frame, [owner](QAction* chosen) {
    RunGuarded([&] { owner->SetTextViewLines(static_cast<std::size_t>(chosen->data().toInt())); });
  });
  WireView(app, frame.GetMainView());
}

// First the enabled states from the table's rules, then the check marks from the application's and
// the bars' current state.
void CTrelvaniApp::UpdateCommandUI() {
  CTrelvaniApp& app = *this;
  CMainFrame& frame = GetMainFrame();
  for (const CommandRow& row : kCommands) {
    // Rows without a rule are left as they are; nothing here enables or disables them.
    if (row.enabled == nullptr) continue;
    const auto enabled = row.enabled;
    QAction* action = frame.Action(row.id);
    // Each rule has its own guard, so one that raises a missing object does not keep the rows
    // after it from being updated. Its action keeps the enabled state it had, because setEnabled
    // is not reached.
    RunGuarded([&] { action->setEnabled(enabled(app)); });
  }
  // Qt flips a checkable action by itself when it is triggered, so the marks are taken from the
  // application's state and not from what the action shows.
  frame.Action(ID_VIEW_TIMESTAMPS)->setChecked(app.MonitorTimestamps());
  // A line state without a value shows as unchecked, just like one that is off.
  frame.Action(ID_PORT_DTR)->setChecked(app.Port().dtr.value_or(false));
  frame.Action(ID_PORT_RTS)->setChecked(app.Port().rts.value_or(false));
  frame.Action(ID_VIEW_TEXT)->setChecked(app.TextViewShown());
  // Only an exact match is marked: a line count that is not among the menu's choices leaves them
  // all unchecked.
  CheckChoice(*frame.ScrollBackChoices(), static_cast<int>(app.TextViewLines()));
  // The same isHidden test as in ToggleVisible, so the mark and the next toggle agree on the bar's
  // state.
  frame.Action(ID_VIEW_TOOLBAR)->setChecked(!frame.ToolBar()->isHidden());
  frame.Action(ID_VIEW_STATUS_BAR)->setChecked(!frame.statusBar()->isHidden());
  frame.UpdateRecentFileMenu();
  CheckChoice(*frame.LineEndChoices(), static_cast<int>(app.Console().lineEnd));
  CheckChoice(*frame.EncodingChoices(), static_cast<int>(app.Console().encoding));
}

}  // namespace trelvani
