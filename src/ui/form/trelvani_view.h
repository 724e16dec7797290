// The main view: the form of the main window with the Log monitor, the
// console, the Code and Status panes, the Logging and Execute toggles, the
// EX1 to EX4 toggles and the Clear, Save, Send and Receive buttons. It
// refreshes its controls by group (IFUpdateView) and carries out the
// commands of its buttons, which the menus share.
//
// Additions to the form: a "一時停止" note beside "Log monitor" while the
// user has scrolled up to read, and toggles whose pressed state is drawn in
// the highlight colour, unmistakable in light and dark themes alike; the
// text view beside the monitor (hidden unless chosen in the View menu), the
// search bar (Ctrl+F), the console's HEX toggle and history, the row of send
// buttons, and splitters between the panes, whose sizes the settings keep.
//
// Threads: the user-interface thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "recording/log_monitor.h"
#include "ui/form/update_view.h"
#include "ui/traffic/monitor_list_box.h"
#include "ui/traffic/monitor_list_view.h"
#include "ui/traffic/text_search.h"
#include "ui/traffic/traffic_text_view.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace trelvani {

class CTrelvaniApp;
class CTrelvaniDoc;
class CConsoleHistory;
class CFindBar;
class CSendButtonRow;

class CTrelvaniView : public QWidget, public IFUpdateView {
  Q_OBJECT

 public:
  enum RESULT { RESULT_NO_MONITOR = -1 };
  // The text view's width when the window starts, in its characters.
  static constexpr int kTextViewStartColumns = 60;

  // The form's controls, all enabled and released; the first refresh of
  // UPDATE_ALL sets what is enabled. The view shows `document`.
  CTrelvaniView(CTrelvaniApp& app, CTrelvaniDoc& document, QWidget* parent = nullptr);
  ~CTrelvaniView() override;

  // Brings the controls of `group` up to date (UPDATE_*); other codes do
  // nothing. Groups 0 and 3 raise RESULT_NO_MONITOR without a monitor.
  void UpdateView(int group) override;
  // After each New and Open: the console text back into its edit, then UPDATE_ALL.
  void OnInitialUpdate();
  // Reads the console edit into m_strConsole (`save`) or writes it back.
  // Returns true: there is nothing to validate.
  bool UpdateData(bool save);

  // The monitor; raises RESULT_NO_MONITOR when there is none.
  CLogMonitor& GetLogMonitor();
  // The monitor list's fixed-pitch font, once the window exists.
  void ApplyMonitorFont();
  // At close: the monitor list gets its own font back.
  void OnClose();

  // Shows or hides the text view; a hidden one takes no traffic and is emptied.
  void ShowTextView(bool shown);
  bool TextViewShown() const;
  // Traffic for the text view, as the monitor got it.
  void ShowTraffic(ByteRunKind kind, std::span<const std::uint8_t> bytes, std::int64_t timeMs);
  // The splitters' state, as the settings keep it, and back.
  QByteArray PaneSizes() const;
  void RestorePaneSizes(const QByteArray& sizes);
  // Once the window has its size: the traffic panes take the height the
  // form can give, from Code and Status; beside the text view the monitor
  // keeps no more than a whole row's width (sizes kept from a larger screen).
  void FitPanes();

  // The form's size at its font: 423 x 398 dialog units. The window starts
  // with it where the screen has room, and may be made smaller or larger.
  QSize FormSize() const;
  // The form's buttons and toggles, whose mnemonics the window gives them.
  QList<QAbstractButton*> FormButtons() const;
  QSize sizeHint() const override;

  // Enabling rules of the view's menu commands.
  bool OnUpdateSaveCode() const;
  bool OnUpdateMonitorCommands();
  bool OnUpdateStatusCommands() const;
  bool OnUpdateConsoleCommands() const;

  // The bytes `text` stands for, as hexadecimal bytes when `hex`, else in
  // the console's encoding; nothing when it cannot be sent, once the user
  // has been told why.
  std::optional<QByteArray> ConsoleBytes(const QString& text, bool hex);
  // Sends `bytes` as the console does: one write on the worker, shown as one
  // run of sent bytes, counted as unsent when the port is closed.
  void SendBytes(const QByteArray& bytes);

  // Sends what send button `index` stands for, as Send does; a repeating
  // button whose text cannot be sent stops.
  void OnSendButton(int index);

  // Shows the search bar, looking in the text view when it is shown.
  void OnShowFind();
  // Looks for the search bar's text, the next match or the previous one.
  void OnFind(bool forward);

  // Commands.
  void OnLogging();
  void OnExecute();
  void OnConsoleChange();
  void OnSend();
  void OnReceive();
  void OnEx(int number);  // 1 to 4
  void OnClearMonitor();
  void OnClearConsole();
  void OnClearStatus();
  void OnSaveMonitor();
  void OnSaveCode();
  void OnSaveStatus();

  // The controls, owned by the form once it is laid out.
  QPushButton* m_btnLogging;
  QPushButton* m_btnExecute;
  QPushButton* m_btnClearMonitor;
  QPushButton* m_btnSaveMonitor;
  QPushButton* m_btnClearConsole;
  QPushButton* m_btnReceive;
  QPushButton* m_btnSend;
  QPushButton* m_btnSaveCode;
  QPushButton* m_btnClearStatus;
  QPushButton* m_btnSaveStatus;
  CMonitorListView* m_lstMonitor;
  QLabel* m_lblPaused;  // shown while the monitor does not follow the traffic
  QPlainTextEdit* m_edtStatus;
  QPlainTextEdit* m_edtCode;
  QLineEdit* m_edtConsole;
  QPushButton* m_btnHex;  // the console's text is hexadecimal bytes
  CConsoleHistory* m_history;
  std::array<QPushButton*, 4> m_btnEx;
  CTrafficTextView* m_txtTraffic;
  QLabel* m_lblTextPaused;  // shown while the text view does not follow the traffic
  QWidget* m_wndTextPane;   // the text view and its caption
  QSplitter* m_splForm;     // monitor / console / Code / Status, top to bottom
  QSplitter* m_splMonitor;  // the monitor, and the text view at its right
  CFindBar* m_findBar;
  CSendButtonRow* m_sendButtons;
  QString m_strConsole;  // the console text as last read from or written to the edit

 private:
  void BuildForm();
  int DialogUnitsX(int units) const;
  int MonitorRowWidth() const;
  void FitMonitorBesideText();
  int DialogUnitsY(int units) const;
  QString DefaultSaveName(const char* extension) const;
  void ShowNewStatusTexts();
  void SelectMonitorRows(int first, int last);

  CTrelvaniApp& m_app;
  CTrelvaniDoc& m_document;
  CMonitorListBox m_monitorList;
  std::unique_ptr<CLogMonitor> m_pLogMonitor;
  std::optional<MonitorMatch> m_monitorMatch;  // what the last search found in the monitor
  // The status texts in the pane: those numbered below m_statusShown, since
  // the list's clear number m_statusClears.
  std::uint64_t m_statusShown = 0;
  std::uint64_t m_statusClears = 0;
  int m_keptFormHeight = 0;  // the panes' heights as the settings kept them, summed; 0: none kept
};

}  // namespace trelvani
