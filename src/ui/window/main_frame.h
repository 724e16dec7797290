// The main window: the menus, the toolbar, the status bar and the view, and
// the channel's main window, whose handlers (NoticeHandlers) take what the
// worker, the engine and the compiler send. Refreshes of the monitor and the
// Status pane are gathered and carried out at most about 60 times a second,
// so a flood of received bytes or status texts cannot swamp the window.
//
// The view is the window's form; it scrolls when the window is smaller than
// the form can shrink to, so every control stays within reach on a small
// screen at a large scale.
//
// The status bar says "レディ", or after opening a script that gave
// messages how many and the first one; at its right, the port's fields
// (port_status_fields.h). Mnemonics of the form go before the menu bar's
// (mnemonic_keys.h).
//
// Closing: the view's values are committed, the monitor gets its own font
// back, the port is closed, what the worker still sends is handled until it
// has ended (at most about ten seconds), and the frame leaves the channel.
//
// Threads: the user-interface thread.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "setup/notice_handlers.h"
#include "ui/form/update_view.h"
#include "ui/window/frame_host.h"
#include "ui/window/port_status_fields.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QToolBar;

namespace trelvani {

class CTrelvaniDoc;
class CTrelvaniView;
class ChannelPump;
class CTransferBar;

class CMainFrame : public QMainWindow, public NoticeHandlers, public IFUpdateView {
  Q_OBJECT

 public:
  // The window with its view of `document`; `pump` handles the worker's
  // messages during the close.
  CMainFrame(IFFrameHost& app, CTrelvaniDoc& document, ChannelPump& pump);
  ~CMainFrame() override;

  // The view; raises IFFormHost::RESULT_MISSING_OBJECT when the frame has none.
  CTrelvaniView& GetMainView();
  // Forwards to the view; UPDATE_MONITOR and UPDATE_STATUS are gathered and
  // forwarded at most about 60 times a second.
  void UpdateView(int group) override;

  // The action of command `id` (command_ids.h), or null.
  QAction* Action(int id) const { return m_actions.value(id); }
  // The menus of the menu bar, left to right.
  const QList<QMenu*>& Menus() const { return m_menus; }
  // The entries of the recent scripts, newest first (hidden when unused).
  const QList<QAction*>& RecentFileActions() const { return m_recentFileActions; }
  QToolBar* ToolBar() const { return m_wndToolBar; }
  // The choices of the console's options in the Settings menu; each
  // action's data is the option's value (console_text.h).
  QActionGroup* LineEndChoices() const { return m_lineEndChoices; }
  QActionGroup* EncodingChoices() const { return m_encodingChoices; }
  QActionGroup* ScrollBackChoices() const { return m_scrollBackChoices; }

  // The message pane's text when no prompt shows: "レディ".
  void ShowReady();
  // After an open that gave `count` messages, the first being `first`:
  // how many, and that one (the Status pane has them all).
  void ShowCompileSummary(std::size_t count, const std::string& first);
  QString IdleText() const;
  // The status bar's field of the log: the file's path while logging, else
  // the folder the next file goes into, cut in the middle to fit the field;
  // the whole path as the tooltip.
  void ShowLogFile();
  const QLabel& LogFileField() const { return *m_logFileLabel; }
  // The port's fields of the status bar.
  void ShowPortIndicators(const PortIndicators& port);
  const CPortStatusFields& PortFields() const { return *m_portFields; }
  // The progress of a file transfer, with its cancel button.
  const CTransferBar& TransferBar() const { return *m_transferBar; }
  // The window at the form's size, as far as the screen's free area allows.
  void ResizeToForm();
  // Once shown: shrinks and moves the window as far as needed to lie on the
  // free area of the screen it is on (a size kept from a larger screen).
  void FitScreen();
  // The window title from the document's title.
  void UpdateTitle();
  // Shows the recent scripts under the File menu.
  void UpdateRecentFileMenu();
  // True while gathered refreshes wait for their turn.
  bool RefreshesWaiting() const { return m_refreshTimer.isActive(); }
  // True once the close sequence has run.
  bool IsClosed() const { return m_closed; }

 protected:
  CLogMonitor& GetLogMonitor() override;
  void AddStatusText(const std::string& text) override;
  void HandlePortNotice(const CtsChanged& cts) override;
  void HandlePortNotice(const ModemLinesChanged& lines) override;
  void HandlePortNotice(const OutputLineDriven& driven) override;
  void HandlePortNotice(const PortStateChanged& changed) override;
  void HandlePortNotice(const LineSettingsApplied& applied) override;
  void ReportLogFileError(const std::string& text) override;
  void ShowTraffic(ByteRunKind kind, std::span<const std::uint8_t> bytes, std::int64_t timeMs) override;

  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void BuildConsoleOptionMenus(QMenu& settings);
  QAction* MakeAction(int id, const QString& text);
  void RunGatheredRefreshes();
  void RunCloseSequence();

  IFFrameHost& m_app;
  CTrelvaniDoc& m_document;
  ChannelPump& m_pump;
  QToolBar* m_wndToolBar = nullptr;
  QLabel* m_readyLabel = nullptr;
  QLabel* m_logFileLabel = nullptr;
  std::unique_ptr<CPortStatusFields> m_portFields;
  std::unique_ptr<CTransferBar> m_transferBar;
  QActionGroup* m_lineEndChoices = nullptr;
  QActionGroup* m_encodingChoices = nullptr;
  QActionGroup* m_scrollBackChoices = nullptr;
  QHash<int, QAction*> m_actions;
  QList<QMenu*> m_menus;
  QList<QAction*> m_recentFileActions;

  QTimer m_refreshTimer;
  QElapsedTimer m_sinceRefresh;
  unsigned m_gatheredGroups = 0;  // bit per group code waiting for the timer
  bool m_closed = false;
};

}  // namespace trelvani
