#include "ui/shell/trelvani_app.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "setup/notice_handlers.h"
#include "ui/console/console_history.h"
#include "ui/desktop/core_paths.h"
#include "ui/desktop/japanese_fonts.h"
#include "ui/desktop/program_icon.h"
#include "ui/desktop/settings_names.h"
#include "ui/desktop/stored_line_settings.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/port_setup_dialog.h"
#include "ui/dialogs/send_button_dialog.h"
#include "ui/dialogs/user_dialogs.h"
#include "ui/form/command_ids.h"
#include "ui/form/missing_object_guard.h"
#include "ui/form/trelvani_doc.h"
#include "ui/form/trelvani_view.h"
#include "ui/shell/window_language.h"
#include "ui/window/channel_pump.h"
#include "ui/window/main_frame.h"

namespace trelvani {
namespace {

constexpr char kLogFolderTitle[] = "ログファイルを保存するフォルダを選んでください。";
constexpr char kConsoleEncodingKey[] = "Console/Encoding";
constexpr char kConsoleLineEndKey[] = "Console/LineEnd";
constexpr char kConsoleHexKey[] = "Console/Hex";
constexpr char kAutoReconnectKey[] = "CommPort/AutoReconnect";
constexpr char kCharDelayKey[] = "CommPort/CharDelay";
constexpr char kLineDelayKey[] = "CommPort/LineDelay";
// How long ブレーク送信 holds the line, as a script's #BREAK does.
constexpr int kMenuBreakMs = 250;
// Japanese text in a face made for it, whatever the desktop's own font is.
void UseJapaneseFallbackFont() {
  QFont font = QApplication::font();
  QStringList families = font.families();
  if (families.isEmpty()) families.append(font.family());
  for (const QString& japanese : JapaneseTextFamilies()) {
    if (!families.contains(japanese)) families.append(japanese);
  }
  font.setFamilies(families);
  QApplication::setFont(font);
}

void StoreUnlessDefault(QSettings& settings, const char* key, const QString& value, const QString& defaultValue) {
  if (value == defaultValue) {
    settings.remove(QLatin1String(key));
  } else {
    settings.setValue(QLatin1String(key), value);
  }
}

// An option that is off by default is stored only while it is on.
void StoreFlagWhileOn(QSettings& settings, const char* key, bool on) {
  StoreUnlessDefault(settings, key, on ? QStringLiteral("true") : QStringLiteral("false"), QStringLiteral("false"));
}

// A text of the core as the window shows it.
QString FromBytes(std::string_view text) {
  return QString::fromStdString(InWindowLanguage(text));
}

}  // namespace

CTrelvaniApp::CTrelvaniApp()
    : m_core(std::make_unique<TrelvaniCore>(
          [this](std::string_view text, std::string_view reason) { ReportOpenFailure(text, reason); })) {}

CTrelvaniApp::~CTrelvaniApp() {
  ExitInstance(0);
}

TrelvaniCore& CTrelvaniApp::Core() {
  if (m_core == nullptr) throw RESULT_MISSING_OBJECT;
  return *m_core;
}

CMainFrame& CTrelvaniApp::GetMainFrame() {
  if (m_frame == nullptr || m_frame->IsClosed()) throw RESULT_MISSING_OBJECT;
  return *m_frame;
}

CTrelvaniDoc& CTrelvaniApp::GetDocument() {
  if (m_document == nullptr) throw RESULT_MISSING_OBJECT;
  return *m_document;
}

QWidget* CTrelvaniApp::DialogParent() const {
  return m_frame != nullptr && !m_frame->IsClosed() ? m_frame.get() : nullptr;
}

void CTrelvaniApp::UpdateWindow(int group) {
  GetMainFrame().UpdateView(group);
}

void CTrelvaniApp::ReportOpenFailure(std::string_view text, std::string_view reason) {
  ShowFailure(DialogParent(), FromBytes(text), FromBytes(reason));
}

bool CTrelvaniApp::InitInstance(const QStringList& scripts) {
  QApplication::setWindowIcon(ProgramIcon());
  UseJapaneseFallbackFont();
  m_recentFiles.Load();
  LoadSettings();
  // The port is opened by the worker once it starts, so that a slow open
  // never holds the window up.
  GetCommunication().HandRequestsToWorker();
  OpenPort(false);

  m_document = std::make_unique<CTrelvaniDoc>(*this);
  m_pump = std::make_unique<ChannelPump>(Core().Channel());
  m_frame = std::make_unique<CMainFrame>(*this, *m_document, *m_pump);
  WireCommands();
  SetConsoleEncoding(m_console.encoding);
  SetConsoleHex(m_console.hex);
  m_frame->GetMainView().m_history->SetEntries(m_consoleHistory);
  m_frame->GetMainView().m_sendButtons->SetDefinitions(m_sendButtons);
  SetMonitorTimestamps(m_monitorTimestamps);
  SetTextViewLines(m_textViewLines);
  m_frame->GetMainView().RestorePaneSizes(m_paneSizes);
  SetTextViewShown(m_textView);
  ShowPortIndicators();
  m_frame->ShowLogFile();
  // The frame is the main window before the command line's script is
  // compiled, so that the script's error messages are shown.
  Core().Channel().AttachMainWindow(*m_frame);

  if (scripts.isEmpty()) {
    OnFileNew();
  } else if (!OpenDocumentFile(scripts.constFirst())) {
    return false;
  }
  m_frame->GetMainView().ApplyMonitorFont();
  m_frame->show();
  m_frame->FitScreen();
  // Once the window system has given the window its size.
  QTimer::singleShot(0, m_frame.get(), Guarded([this] { GetMainFrame().GetMainView().FitPanes(); }));
  Core().StartWorker();
  return true;
}

int CTrelvaniApp::ExitInstance(int exitCode) {
  if (m_exited) return exitCode;
  m_exited = true;
  // A frame that never went through its close (start-up failed) leaves the
  // channel here, so that stopping the worker cannot wait for it.
  if (m_core != nullptr) m_core->Channel().DetachMainWindow();
  if (m_frame != nullptr && m_sizedToForm) {
    m_windowGeometry = m_frame->saveGeometry();
    m_paneSizes = m_frame->GetMainView().PaneSizes();
    m_consoleHistory = m_frame->GetMainView().m_history->Entries();
  }
  m_frame.reset();
  SaveSettings();
  m_recentFiles.Save();
  if (m_core != nullptr) m_core->GetLoggerManager().Stop();
  m_pump.reset();
  m_document.reset();
  m_core.reset();
  return exitCode;
}

int CTrelvaniApp::AddStatusText(const char* text) {
  m_statusTexts.Add(InWindowLanguage(text));
  GetMainFrame().UpdateView(UPDATE_STATUS);
  return 0;
}

int CTrelvaniApp::ClearStatusTexts() {
  m_statusTexts.Clear();
  try {
    CMainFrame& frame = GetMainFrame();
    frame.UpdateView(UPDATE_STATUS);
    frame.ShowReady();
  } catch (RESULT) {
    return -1;
  }
  return 0;
}

bool CTrelvaniApp::SaveStatusTexts(const QString& path, QString& error) const {
  const std::deque<std::string>& texts = m_statusTexts.Texts();
  return SaveTextLines(path, std::vector<std::string>(texts.begin(), texts.end()), error);
}

void CTrelvaniApp::LoadSettings() {
  QSettings settings = OpenSettings();
  const QString folder = WindowPath(LoggingFile().GetFolder());
  LoggingFile().SetFolder(CorePath(settings.value(QStringLiteral("LogFile/DirectoryName"), folder).toString()));
  m_portName =
      settings.value(QStringLiteral("CommPort/PortName"), QString::fromStdString(m_portName)).toString().toStdString();
  if (const std::optional<QByteArray> bytes = ReadStoredDcb(settings)) {
    m_dcb = DcbFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes->constData()),
                                   std::min<std::size_t>(static_cast<std::size_t>(bytes->size()), kDcbSize)));
  }
  // None stored, or the all-zero record earlier versions stored for none: the
  // settings a port gets when it is opened, which it takes without a word.
  if (m_dcb == Dcb{}) m_dcb = DefaultDcb();
  m_reconnect = settings.value(QLatin1String(kAutoReconnectKey), m_reconnect).toBool();
  m_pacing.charDelayMs = settings.value(QLatin1String(kCharDelayKey), 0).toUInt();
  m_pacing.lineDelayMs = settings.value(QLatin1String(kLineDelayKey), 0).toUInt();
  m_console.encoding = EncodingFromName(settings.value(QLatin1String(kConsoleEncodingKey)).toString());
  m_console.lineEnd = LineEndFromName(settings.value(QLatin1String(kConsoleLineEndKey)).toString());
  m_monitorTimestamps = settings.value(QLatin1String(kMonitorTimestampsKey), false).toBool();
  m_console.hex = settings.value(QLatin1String(kConsoleHexKey), false).toBool();
  m_consoleHistory = LoadConsoleHistory(settings);
  m_sendButtons = LoadSendButtons(settings);
  m_textView = settings.value(QLatin1String(kTextViewKey), false).toBool();
  m_textViewLines =
      settings.value(QLatin1String(kTextViewLinesKey), static_cast<qulonglong>(m_textViewLines)).toULongLong();
  m_windowGeometry = settings.value(QLatin1String(kWindowGeometryKey)).toByteArray();
  m_paneSizes = settings.value(QLatin1String(kPaneSizesKey)).toByteArray();
}

void CTrelvaniApp::SaveSettings() const {
  if (m_core == nullptr) return;
  QSettings settings = OpenSettings();
  settings.setValue(QStringLiteral("LogFile/DirectoryName"), WindowPath(m_core->LoggingFile().GetFolder()));
  settings.setValue(QStringLiteral("CommPort/PortName"), QString::fromStdString(m_portName));
  const std::array<std::uint8_t, kDcbSize> bytes = DcbToBytes(m_dcb);
  WriteStoredDcb(settings,
                 QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  // 自動再接続 and the console's options only when they differ from the
  // defaults, so that the settings of a user who never changed them stay as
  // they were.
  StoreFlagWhileOn(settings, kAutoReconnectKey, m_reconnect);
  StoreUnlessDefault(settings, kCharDelayKey, QString::number(m_pacing.charDelayMs), QStringLiteral("0"));
  StoreUnlessDefault(settings, kLineDelayKey, QString::number(m_pacing.lineDelayMs), QStringLiteral("0"));
  const ConsoleOptions defaults;
  StoreUnlessDefault(settings, kConsoleEncodingKey, EncodingName(m_console.encoding), EncodingName(defaults.encoding));
  StoreUnlessDefault(settings, kConsoleLineEndKey, LineEndName(m_console.lineEnd), LineEndName(defaults.lineEnd));
  StoreFlagWhileOn(settings, kMonitorTimestampsKey, m_monitorTimestamps);
  StoreFlagWhileOn(settings, kConsoleHexKey, m_console.hex);
  SaveConsoleHistory(settings, m_consoleHistory);
  SaveSendButtons(settings, m_sendButtons);
  StoreFlagWhileOn(settings, kTextViewKey, m_textView);
  StoreUnlessDefault(settings, kTextViewLinesKey, QString::number(m_textViewLines),
                     QString::number(TrafficTextLines::kDefaultMaxLines));
  if (!m_windowGeometry.isEmpty()) settings.setValue(QLatin1String(kWindowGeometryKey), m_windowGeometry);
  if (!m_paneSizes.isEmpty()) settings.setValue(QLatin1String(kPaneSizesKey), m_paneSizes);
}

void CTrelvaniApp::InitialUpdate() {
  CMainFrame& frame = GetMainFrame();
  frame.GetMainView().OnInitialUpdate();
  frame.UpdateTitle();
  // The commands' states now, not only when a menu opens: F5 reloads only
  // while its command is enabled.
  UpdateCommandUI();
  if (m_sizedToForm) return;
  // The size and place the user left it at (fitted to the screen once
  // shown), or the form's size to start with.
  if (m_windowGeometry.isEmpty() || !frame.restoreGeometry(m_windowGeometry)) frame.ResizeToForm();
  m_sizedToForm = true;
}

void CTrelvaniApp::OnFileNew() {
  CTrelvaniDoc& document = GetDocument();
  document.OnNewDocument();
  document.SetTitle(QString::fromUtf8(kUntitled));
  InitialUpdate();
  NoteScriptStopBits();
}

void CTrelvaniApp::OnFileOpen() {
  if (const std::optional<QString> path = ChooseScriptFile(DialogParent())) OpenDocumentFile(*path);
}

bool CTrelvaniApp::OpenDocumentFile(const QString& path) {
  const QFileInfo file(path);
  const QString fullPath = file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
  CTrelvaniDoc& document = GetDocument();
  if (!document.GetPathName().isEmpty() && document.GetPathName() == fullPath) {
    // The open script: nothing is read or compiled again (Reload does that).
    GetMainFrame().raise();
    GetMainFrame().activateWindow();
    return true;
  }
  return LoadDocument(fullPath);
}

bool CTrelvaniApp::LoadDocument(const QString& fullPath) {
  CTrelvaniDoc& document = GetDocument();
  if (!document.OnOpenDocument(fullPath)) return false;
  document.SetPathName(fullPath);
  m_recentFiles.Add(fullPath);
  InitialUpdate();
  NoteScriptStopBits();
  ShowCompileSummary();
  return true;
}

void CTrelvaniApp::ShowCompileSummary() {
  // Numbered as they were added: a long run of texts may have dropped the first.
  const std::uint64_t first = std::max(GetDocument().FirstCompileMessage(), m_statusTexts.FirstKept());
  const std::uint64_t count = m_statusTexts.Added() - first;
  const std::string text = count > 0 ? m_statusTexts.Texts()[first - m_statusTexts.FirstKept()] : std::string();
  GetMainFrame().ShowCompileSummary(static_cast<std::size_t>(count), text);
}

void CTrelvaniApp::OnFileReload() {
  const QString path = GetDocument().GetPathName();
  if (!path.isEmpty()) LoadDocument(path);
}

bool CTrelvaniApp::CanReload() {
  return !GetDocument().GetPathName().isEmpty();
}

std::string CTrelvaniApp::StopRunningScript() {
  Engine& engine = Core().GetEngine();
  if (!engine.EngineIsRunning()) return {};
  engine.EngineStop();
  return "実行中のスクリプトを停止した[" + GetDocument().GetTitle().toStdString() + "]";
}

void CTrelvaniApp::OnOpenRecentFile(int index) {
  if (index < 0 || index >= m_recentFiles.Paths().size()) return;
  if (!OpenDocumentFile(m_recentFiles.Paths()[index])) m_recentFiles.Remove(index);
  GetMainFrame().UpdateRecentFileMenu();
}

void CTrelvaniApp::OnScriptStart() {
  Core().GetEngine().EngineStart();
}

void CTrelvaniApp::OnScriptStop() {
  Core().GetEngine().EngineStop();
}

bool CTrelvaniApp::StartLogging() {
  CLoggingFile& loggingFile = LoggingFile();
  if (loggingFile.StartLogging(0) == CLoggingFile::RESULT_OK) return true;
  AddStatusText(LogStartFailureText(loggingFile).c_str());
  return false;
}

void CTrelvaniApp::OnLogStart() {
  CMainFrame& frame = GetMainFrame();
  frame.GetMainView().UpdateData(true);
  StartLogging();
  frame.UpdateView(UPDATE_LOGGING);
}

void CTrelvaniApp::OnLogStop() {
  LoggingFile().StopLogging();
  GetMainFrame().UpdateView(UPDATE_LOGGING);
}

void CTrelvaniApp::OnLogFolder() {
  CMainFrame& frame = GetMainFrame();
  const QString start = QDir(WindowPath(LoggingFile().GetFolder())).absolutePath();
  if (const std::optional<QString> chosen = ChooseFolder(&frame, QString::fromUtf8(kLogFolderTitle), start)) {
    LoggingFile().SetFolder(CorePath(*chosen));
    frame.ShowLogFile();
  }
}

void CTrelvaniApp::OnPortSetup() {
  if (const std::optional<PortSetup> chosen =
          CDlgCommunicationPortSetup::Run(DialogParent(), {m_portName, m_dcb, m_reconnect, m_pacing})) {
    ApplyPortSetup(*chosen);
  }
}

void CTrelvaniApp::OnSendButtons() {
  if (const std::optional<SendButtonSet> chosen = CSendButtonDialog::Run(DialogParent(), m_sendButtons)) {
    m_sendButtons = *chosen;
    GetMainFrame().GetMainView().m_sendButtons->SetDefinitions(m_sendButtons);
  }
}

void CTrelvaniApp::ApplyPortSetup(const PortSetup& chosen) {
  m_keptDcb = m_dcb;
  m_dcb = chosen.dcb;
  m_reconnect = chosen.reconnect;
  m_pacing = chosen.pacing;
  CCommunication& port = GetCommunication();
  port.SetReconnect(m_reconnect);
  port.SetSendPacing(m_pacing);
  // A port that is closed or was lost opens again under the same name: the
  // way back after the device was unplugged and plugged in again, unless it
  // is waited for already.
  const bool waitedFor = chosen.portName == m_portName && port.IsWatched();
  if (!waitedFor && (chosen.portName != m_portName || !port.IsOpen())) {
    m_portName = chosen.portName;
    port.Close();
    OpenPort(true);
  } else {
    port.RequestSettings(m_dcb);
  }
}

// Settings the open port refuses are not kept: it keeps its own, and the
// user is told.
void CTrelvaniApp::NoteLineSettingsApplied(const LineSettingsApplied& applied) {
  CCommunication& port = GetCommunication();
  if (applied.accepted) {
    m_port.lineSettings = port.LineSettings();
  } else if (port.IsOpen()) {
    AddStatusText(SettingsRefusedText(m_portName, applied.refusal).c_str());
    m_dcb = m_keptDcb;
  }
  ShowPortIndicators();
}

// The port by its name with the stored parameters, opened by the worker; the
// status bar says it is connecting until the worker tells how it went.
void CTrelvaniApp::OpenPort(bool tellSettings) {
  CCommunication& port = GetCommunication();
  m_port = PortIndicators{};
  m_port.portName = m_portName;
  m_port.state = PortState::kConnecting;
  port.SetReconnect(m_reconnect);
  port.SetSendPacing(m_pacing);
  port.RequestOpen(m_portName, m_dcb, tellSettings);
  ShowPortIndicators();
}

// New and Open leave the port with the script's stop bits (one unless it
// asks for two).
void CTrelvaniApp::NoteScriptStopBits() {
  if (m_port.state != PortState::kOpen) return;
  m_port.lineSettings.StopBits = Core().ScriptStopBits();
  ShowPortIndicators();
}

// A level the worker drove, for a script or for OnPortRts and OnPortDtr.
void CTrelvaniApp::NoteOutputLine(const OutputLineDriven& driven) {
  if (m_port.state != PortState::kOpen) return;
  (driven.line == OutputLine::kRts ? m_port.rts : m_port.dtr) = driven.on;
  ShowPortIndicators();
}

bool CTrelvaniApp::CanDriveLines() {
  return m_port.state == PortState::kOpen;
}

void CTrelvaniApp::OnPortRts() {
  SwitchLine(&PortIndicators::rts, &CCommunication::RequestRts);
}

void CTrelvaniApp::OnPortDtr() {
  SwitchLine(&PortIndicators::dtr, &CCommunication::RequestDtr);
}

// An unknown level is taken as off: the first switch raises the line. The
// lamp follows once the worker has driven the line (NoteOutputLine).
void CTrelvaniApp::SwitchLine(std::optional<bool> PortIndicators::*level, void (CCommunication::*request)(bool)) {
  if (!CanDriveLines()) return;
  (GetCommunication().*request)(!(m_port.*level).value_or(false));
}

// The worker holds the break; this thread times it, and never waits for it.
void CTrelvaniApp::OnSendBreak() {
  if (!CanDriveLines()) return;
  CCommunication& port = GetCommunication();
  port.RequestBreak(true);
  QTimer::singleShot(kMenuBreakMs, &GetMainFrame(), [&port] { port.RequestBreak(false); });
}

void CTrelvaniApp::NoteModemLines(const ModemLinesChanged& lines) {
  if (m_port.state != PortState::kOpen) return;
  m_port.dsr = lines.dsr;
  m_port.dcd = lines.dcd;
  m_port.ri = lines.ri;
  ShowPortIndicators();
}

void CTrelvaniApp::NotePortState(const PortStateChanged& changed) {
  switch (changed.state) {
    case PortState::kOpen:
      // Back with the settings it had, and those given while it was away; RTS
      // and DTR as last set.
      m_port.state = PortState::kOpen;
      m_port.lineSettings = GetCommunication().LineSettings();
      break;
    case PortState::kLost:
      if (m_port.state != PortState::kOpen) return;
      m_port.state = PortState::kLost;
      break;
    case PortState::kClosed:
    case PortState::kConnecting:
      m_port.state = changed.state;
      break;
  }
  ShowPortIndicators();
  // Told without waiting: a modal box here would hold the worker up.
  if (!changed.failure.empty()) {
    ShowFailureWithoutWaiting(DialogParent(), FromBytes(changed.failure), FromBytes(changed.reason));
  }
}

void CTrelvaniApp::NoteCtsLevel(bool on) {
  if (m_port.state != PortState::kOpen) return;
  m_port.cts = on;
  ShowPortIndicators();
}

void CTrelvaniApp::ShowPortIndicators() {
  if (m_frame != nullptr) m_frame->ShowPortIndicators(m_port);
}

void CTrelvaniApp::SetConsoleEncoding(ConsoleEncoding encoding) {
  m_console.encoding = encoding;
  const bool shiftJis = encoding == ConsoleEncoding::kShiftJis;
  CTrelvaniView& view = GetMainFrame().GetMainView();
  view.GetLogMonitor().SetCodePage(shiftJis ? CLogMonitor::kCodePageJapanese : CLogMonitor::kCodePageUtf8);
  view.m_txtTraffic->Lines().SetEncoding(encoding);
}

void CTrelvaniApp::SetConsoleHex(bool hex) {
  m_console.hex = hex;
  GetMainFrame().GetMainView().m_btnHex->setChecked(hex);
}

void CTrelvaniApp::SetTextViewShown(bool shown) {
  m_textView = shown;
  GetMainFrame().GetMainView().ShowTextView(shown);
}

void CTrelvaniApp::SetTextViewLines(std::size_t lines) {
  const std::span<const OptionChoice> choices = ScrollBackMenuChoices();
  const bool offered = std::any_of(choices.begin(), choices.end(),
                                   [&](const OptionChoice& choice) { return choice.value == static_cast<int>(lines); });
  m_textViewLines = offered ? lines : TrafficTextLines::kDefaultMaxLines;
  CTrafficTextView& text = *GetMainFrame().GetMainView().m_txtTraffic;
  text.Lines().SetMaxLines(m_textViewLines);
  text.Publish();
}

void CTrelvaniApp::SetMonitorTimestamps(bool on) {
  m_monitorTimestamps = on;
  Core().ShowMonitorTimes(GetMainFrame(), on, CLogMonitor::kDefaultLineGapMs);
  GetMainFrame().GetMainView().m_txtTraffic->Lines().KeepTimes(on, CLogMonitor::kDefaultLineGapMs);
}

void CTrelvaniApp::OnAppAbout() {
  CAboutDlg about(DialogParent());
  about.exec();
}

bool CTrelvaniApp::CanStartScript() {
  return !Core().GetEngine().EngineIsRunning();
}

bool CTrelvaniApp::CanStopScript() {
  return Core().GetEngine().EngineIsRunning();
}

bool CTrelvaniApp::CanStartLogging() {
  return !LoggingFile().IsLogging();
}

bool CTrelvaniApp::CanStopLogging() {
  return LoggingFile().IsLogging();
}

bool CTrelvaniApp::CanChangeLogFolder() {
  return !LoggingFile().IsLogging();
}

}  // namespace trelvani
