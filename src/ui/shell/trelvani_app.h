// The application object: holds the program's core (port, worker, engine,
// compiled script, log file writer, channel), the status texts, the port name
// and its parameters, the document and the main frame; keeps the settings;
// carries out the commands of the Run and Settings menus and the document
// commands (New, Open, the recent files); starts and ends the program.
//
// Start-up (InitInstance): settings, port, document and frame (the frame is
// the channel's main window before the script on the command line is
// compiled, so its messages show), the command line, the monitor font, the
// window, and last the worker. Shut-down: the frame's close sequence closes
// the port, handles what the worker still sends until it has ended, and
// detaches the frame from the channel; ExitInstance then saves the settings,
// stops the worker (at once: it has ended, or sends return 0 now that the
// channel has no window), and deletes the core with the port.
//
// Besides: the console's options (console_text.h), what the status bar shows
// of the port (port_status_fields.h), and the engine stopped before a New,
// Open or Reload replaces the script it runs.
//
// An operation that needs the main frame, its view, the port or the worker
// and finds it missing raises RESULT_MISSING_OBJECT; the handler that Qt
// called catches it (missing_object_guard.h).
//
// Threads: the user-interface thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port/dcb.h"
#include "setup/trelvani_core.h"
#include "ui/console/console_history.h"
#include "ui/console/console_text.h"
#include "ui/console/send_buttons.h"
#include "ui/form/status_text_list.h"
#include "ui/traffic/traffic_text_lines.h"
#include "ui/window/frame_host.h"
#include "ui/window/port_status_fields.h"
#include "ui/window/recent_file_list.h"

class QWidget;

namespace trelvani {

class CMainFrame;
class CTrelvaniDoc;
class ChannelPump;
struct PortSetup;

class CTrelvaniApp final : public IFFrameHost {
 public:
  // Nothing starts here: the core is made with its port closed and the
  // worker not running; port "COM1", parameters all zero.
  CTrelvaniApp();
  CTrelvaniApp(const CTrelvaniApp&) = delete;
  CTrelvaniApp& operator=(const CTrelvaniApp&) = delete;
  // Runs ExitInstance when it has not run.
  ~CTrelvaniApp() override;

  // Starts the program; `scripts` are the files named on the command line
  // (the first is opened). False when it cannot run: the command line's
  // script could not be opened (the user has been told).
  bool InitInstance(const QStringList& scripts);
  // Saves the settings, stops the worker and deletes the core. Returns
  // `exitCode`. Runs once; later calls only return it.
  int ExitInstance(int exitCode);

  // The core's parts; each raises RESULT_MISSING_OBJECT after ExitInstance.
  TrelvaniCore& Core() override;
  // The main frame while it is open; raises RESULT_MISSING_OBJECT otherwise.
  CMainFrame& GetMainFrame();
  CTrelvaniDoc& GetDocument();

  // The status texts, the newest StatusTextList::kMaxTexts of them.
  const StatusTextList& GetStatusTexts() const override { return m_statusTexts; }
  // Appends a copy of `text` and refreshes UPDATE_STATUS. Returns 0. The
  // port's fields learn from it the RTS and DTR levels a script set.
  int AddStatusText(const char* text) override;
  // Empties the list and refreshes UPDATE_STATUS; the status bar says "レディ"
  // again. Returns 0, or -1 when there is no main frame to refresh.
  int ClearStatusTexts() override;
  // Writes the status texts to `path` in the saved-pane format. False with
  // the system's reason in `error` when the file cannot be written.
  bool SaveStatusTexts(const QString& path, QString& error) const override;

  // The log folder, port name, port parameters and 自動再接続 from the
  // settings, with the current values as defaults (port parameters that are
  // not stored, or stored all zero, are DefaultDcb()); SaveSettings writes them.
  void LoadSettings();
  void SaveSettings() const;

  // Document commands, as the single-document platform carries them out.
  void OnFileNew();
  void OnFileOpen();
  // Opens the script at `path` as the document: New's counterpart. The same
  // file as the open document only brings the window forward. False when it
  // could not be opened (the user has been told).
  bool OpenDocumentFile(const QString& path) override;
  // Opens recent file `index` (0 the newest); one that fails leaves the list.
  void OnOpenRecentFile(int index);
  // Reads and compiles the open script again, also when it is the same file.
  void OnFileReload();
  bool CanReload();
  // Before the script is replaced: stops the engine when it runs, and then
  // returns the status text that says so; otherwise an empty text.
  std::string StopRunningScript() override;
  const CRecentFileList& RecentFiles() const override { return m_recentFiles; }

  // Commands of the Run, Settings and Help menus and their enabling rules.
  void OnScriptStart();
  void OnScriptStop();
  void OnLogStart();
  void OnLogStop();
  void OnLogFolder();
  void OnPortSetup();
  void OnSendButtons();
  void OnAppAbout();
  bool CanStartScript();
  bool CanStopScript();
  bool CanStartLogging();
  bool CanStopLogging();
  bool CanChangeLogFolder();
  // Starts logging from number 0. When no file can be opened, a status text
  // says why and false is returned.
  bool StartLogging() override;

  // The console's options; changing the encoding changes which bytes the
  // monitor prints as characters too.
  const ConsoleOptions& Console() const override { return m_console; }
  void SetLineEnd(LineEnd lineEnd) { m_console.lineEnd = lineEnd; }
  void SetConsoleHex(bool hex);
  void SetConsoleEncoding(ConsoleEncoding encoding);

  // Whether the monitor's lines, from the next one on, start with the local
  // time their first byte was received or sent (and the saved monitor with
  // them); a pause of more than CLogMonitor::kDefaultLineGapMs starts a line.
  bool MonitorTimestamps() const { return m_monitorTimestamps; }
  void SetMonitorTimestamps(bool on);

  // The text view beside the monitor, and its scroll-back in lines; its
  // lines follow the console's encoding and the monitor's time stamps.
  bool TextViewShown() const { return m_textView; }
  void SetTextViewShown(bool shown);
  std::size_t TextViewLines() const { return m_textViewLines; }
  void SetTextViewLines(std::size_t lines);

  // What the status bar shows of the port; the main frame passes on the
  // port's notices of its input lines and of its state.
  const PortIndicators& Port() const { return m_port; }
  void NoteCtsLevel(bool on) override;
  void NoteModemLines(const ModemLinesChanged& lines) override;
  void NoteOutputLine(const OutputLineDriven& driven) override;
  // Commands of the Operation menu for the port's lines, while a port is
  // open: RTS or DTR switched (also by a click on its lamp), and a break of
  // 250 ms. The worker drives the lines; nothing here waits for it.
  void OnPortRts() override;
  void OnPortDtr() override;
  void OnSendBreak();
  bool CanDriveLines();
  // The Operation menu's file transfers (ID_SEND_FILE_* and
  // ID_RECEIVE_FILE_*): the file or folder from a dialog, then the engine's
  // transfer, its progress in the status bar and its outcome in the Status
  // pane. Only while the port is open, no script runs and no transfer is
  // active (file_transfer_commands.cpp).
  void OnFileTransfer(int id);
  bool CanStartFileTransfer();
  void NotePortState(const PortStateChanged& changed) override;
  void NoteLineSettingsApplied(const LineSettingsApplied& applied) override;
  // What OnPortSetup does with the dialog's answer: reopens the port when the
  // name changed (an exact comparison) or it is closed, then applies the
  // parameters. A port that went away and is waited for (自動再接続) under
  // the same name is waited for on, with the parameters kept for its return.
  void ApplyPortSetup(const PortSetup& chosen);

  std::string m_portName = "COM1";
  Dcb m_dcb{};               // the parameters as stored and as the port dialog returns them
  Dcb m_keptDcb{};           // the parameters before the port dialog's, for settings refused
  bool m_reconnect = false;  // 自動再接続: a port that goes away is waited for and opened again
  SendPacing m_pacing;       // the pauses of every send, kept with the port settings

  // The main window, as the parent of a message box, while it is open.
  QWidget* DialogParent() const override;
  void UpdateWindow(int group) override;

  // Enables each menu command of the main frame by its rule and shows the
  // recent scripts (command_wiring.cpp, which also wires the commands).
  void UpdateCommandUI();

 private:
  void ReportOpenFailure(std::string_view text, std::string_view reason);
  void InitialUpdate();
  bool LoadDocument(const QString& fullPath);
  void ShowCompileSummary();
  void OpenPort(bool tellSettings);
  void NoteScriptStopBits();
  void SwitchLine(std::optional<bool> PortIndicators::*level, void (CCommunication::*request)(bool));
  void ShowPortIndicators();
  // Connects every command of the main frame and its view to its handler.
  void WireCommands();

  std::unique_ptr<TrelvaniCore> m_core;
  StatusTextList m_statusTexts;
  CRecentFileList m_recentFiles;
  std::unique_ptr<CTrelvaniDoc> m_document;
  std::unique_ptr<ChannelPump> m_pump;
  std::unique_ptr<CMainFrame> m_frame;
  ConsoleOptions m_console;
  PortIndicators m_port;
  bool m_monitorTimestamps = false;
  bool m_textView = false;
  std::size_t m_textViewLines = TrafficTextLines::kDefaultMaxLines;
  QByteArray m_windowGeometry;  // as the settings keep it; empty: the form's size
  QByteArray m_paneSizes;
  QList<ConsoleEntry> m_consoleHistory;
  SendButtonSet m_sendButtons;
  bool m_sizedToForm = false;
  bool m_exited = false;
};

}  // namespace trelvani
