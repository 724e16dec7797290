/*
 * Starts the program up, carries out its commands and takes it down again. InitInstance builds the
 * document, the pump and the main frame on top of the core that the constructor made, then opens a
 * script or a new document; ExitInstance undoes this in an order that respects who refers to whom.
 * In between, the command handlers work through accessors that throw RESULT_MISSING_OBJECT instead
 * of handing out a missing object. The port name, the port's settings block and the log folder are
 * read from the settings at start-up and written back at exit.
 */
#include "ui/trelvani_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include "link/notice_handlers.h"
#include "ui/about_dialog.h"
#include "ui/channel_pump.h"
#include "ui/command_ids.h"
#include "ui/command_wiring.h"
#include "ui/main_frame.h"
#include "ui/port_setup_dialog.h"
#include "ui/settings_names.h"
#include "ui/trelvani_doc.h"
#include "ui/trelvani_view.h"
#include "ui/user_dialogs.h"

namespace trelvani {
namespace {

constexpr char kLogFolderTitle[] = "ログファイルを保存するフォルダを選んでください。";
// Japanese text in a face made for it, whatever the desktop's own font is.
constexpr char kJapaneseFallbackFont[] = "Noto Sans CJK JP";

// The extra face goes last in the list, so the desktop's own font still draws every character it
// has. When the font reports no family list, its single family is put in first; otherwise the
// fallback would become the main font.
void UseJapaneseFallbackFont() {
  QFont font = QApplication::font();
  QStringList families = font.families();
  if (families.isEmpty()) families.append(font.family());
  if (!families.contains(QLatin1String(kJapaneseFallbackFont))) families.append(QLatin1String(kJapaneseFallbackFont));
  font.setFamilies(families);
  QApplication::setFont(font);
}

QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The callback captures this object, and it can run before a frame exists: DialogParent() then
// gives null and the failure box has no parent.
CTrelvaniApp::CTrelvaniApp()
    : m_core(std::make_unique<TrelvaniCore>(
          [this](std::string_view text, std::string_view reason) { ReportOpenFailure(text, reason); })) {}

// Covers the paths on which nobody called ExitInstance; after an earlier call this one returns at
// once.
CTrelvaniApp::~CTrelvaniApp() {
  ExitInstance(0);
}

TrelvaniCore& CTrelvaniApp::Core() {
  if (m_core == nullptr) throw RESULT_MISSING_OBJECT;
  return *m_core;
}

// A closed frame counts as missing although the object still exists, so callers must be ready for
// the throw during shutdown too.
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

void CTrelvaniApp::ReportOpenFailure(std::string_view text, std::string_view reason) {
  ShowFailure(DialogParent(), FromBytes(text), FromBytes(reason));
}

// The settings come first because the port is opened under the stored name and then given the
// stored DCB. Only the first entry of `scripts` is opened. When that fails, the function returns
// false before the window is shown or the worker started, and ExitInstance clears up what was
// built.
bool CTrelvaniApp::InitInstance(const QStringList& scripts) {
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/trelvani.svg")));
  UseJapaneseFallbackFont();
  m_recentFiles.Load();
  LoadSettings();
  GetCommunication().Open(m_portName);
  GetCommunication().ApplyDcb(m_dcb);

  m_document = std::make_unique<CTrelvaniDoc>(*this);
  m_pump = std::make_unique<ChannelPump>(Core().Channel());
  m_frame = std::make_unique<CMainFrame>(*this, *m_document, *m_pump);
  WireCommands(*this, *m_frame);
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
  Core().StartWorker();
  return true;
}

int CTrelvaniApp::ExitInstance(int exitCode) {
  if (m_exited) return exitCode;
  m_exited = true;
  // A frame that never went through its close (start-up failed) leaves the
  // channel here, so that stopping the worker cannot wait for it.
  if (m_core != nullptr) m_core->Channel().DetachMainWindow();
  // The frame holds references to the document and the pump, so it goes before both. The settings
  // are saved while the core still exists, since the log folder is read from it, and the pump goes
  // before the core whose channel it was built on.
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
  // The text is stored before the refresh, so it is kept even when GetMainFrame() throws for want
  // of a frame.
  m_statusTexts.emplace_back(text);
  GetMainFrame().UpdateView(UPDATE_STATUS);
  return 0;
}

int CTrelvaniApp::ClearStatusTexts() {
  m_statusTexts.clear();
  // The list is already empty at this point; -1 only tells that no view could be refreshed.
  try {
    GetMainFrame().UpdateView(UPDATE_STATUS);
  } catch (RESULT) {
    return -1;
  }
  return 0;
}

bool CTrelvaniApp::SaveStatusTexts(const QString& path, QString& error) const {
  return SaveTextLines(path, m_statusTexts, error);
}

// The values in force serve as the defaults, so a key missing from the settings leaves its value
// as it was.
void CTrelvaniApp::LoadSettings() {
  QSettings settings = OpenSettings();
  const QString folder = QFile::decodeName(LoggingFile().GetFolder().c_str());
  LoggingFile().SetFolder(
      QFile::encodeName(settings.value(QStringLiteral("LogFile/DirectoryName"), folder).toString()).toStdString());
  m_portName =
      settings.value(QStringLiteral("CommPort/PortName"), QString::fromStdString(m_portName)).toString().toStdString();
  const QVariant dcb = settings.value(QStringLiteral("CommPort/DCB"));
  if (dcb.isValid()) {
    const QByteArray bytes = dcb.toByteArray();
    // At most kDcbSize bytes are passed on: a longer stored value is cut, a shorter one goes in at
    // its own length.
    m_dcb = DcbFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), kDcbSize)));
  }
}

void CTrelvaniApp::SaveSettings() const {
  // Without a core there is no log folder to read, so nothing at all is written.
  if (m_core == nullptr) return;
  QSettings settings = OpenSettings();
  settings.setValue(QStringLiteral("LogFile/DirectoryName"),
                    QFile::decodeName(m_core->LoggingFile().GetFolder().c_str()));
  settings.setValue(QStringLiteral("CommPort/PortName"), QString::fromStdString(m_portName));
  const std::array<std::uint8_t, kDcbSize> bytes = DcbToBytes(m_dcb);
  settings.setValue(QStringLiteral("CommPort/DCB"),
                    QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

// Runs after each new or newly opened document, but sizes the window only the first time; later
// documents keep the size the user chose.
void CTrelvaniApp::InitialUpdate() {
  CMainFrame& frame = GetMainFrame();
  frame.GetMainView().OnInitialUpdate();
  frame.UpdateTitle();
  frame.UpdateRecentFileMenu();
  if (m_sizedToForm) return;
  frame.resize(frame.sizeHint());  // the form's size to start with; the user may resize from there
  m_sizedToForm = true;
}

void CTrelvaniApp::OnFileNew() {
  CTrelvaniDoc& document = GetDocument();
  document.SetTitle(QString::fromUtf8(kUntitled));
  document.OnNewDocument();
  InitialUpdate();
}

void CTrelvaniApp::OnFileOpen() {
  if (const std::optional<QString> path = ChooseScriptFile(DialogParent())) OpenDocumentFile(*path);
}

bool CTrelvaniApp::OpenDocumentFile(const QString& path) {
  const QFileInfo file(path);
  // The canonical path resolves symbolic links, so a script reached through a link compares equal
  // to the same script opened directly. It is empty for a file that does not exist, hence the
  // absolute path in that case.
  const QString fullPath = file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
  CTrelvaniDoc& document = GetDocument();
  if (!document.GetPathName().isEmpty() && document.GetPathName() == fullPath) {
    // The open script: nothing is read or compiled again.
    GetMainFrame().raise();
    GetMainFrame().activateWindow();
    return true;
  }
  // On failure the path name and the recent list stay as they were.
  if (!document.OnOpenDocument(fullPath)) return false;
  document.SetPathName(fullPath);
  m_recentFiles.Add(fullPath);
  InitialUpdate();
  return true;
}

void CTrelvaniApp::OnOpenRecentFile(int index) {
  if (index < 0 || index >= m_recentFiles.Paths().size()) return;
  // An entry that fails to open is dropped from the list. InitialUpdate() does not run in that
  // case, so the menu is rebuilt below.
  if (!OpenDocumentFile(m_recentFiles.Paths()[index])) m_recentFiles.Remove(index);
  GetMainFrame().UpdateRecentFileMenu();
}

void CTrelvaniApp::OnScriptStart() {
  Core().GetEngine().EngineStart();
}

void CTrelvaniApp::OnScriptStop() {
  Core().GetEngine().EngineStop();
}

void CTrelvaniApp::ShowLogStartFailure() {
  GetMainFrame().ShowMessage(QString::fromStdString(LogStartFailureText(LoggingFile())));
}

void CTrelvaniApp::OnLogStart() {
  CMainFrame& frame = GetMainFrame();
  // Takes over what the user has entered in the form before logging starts.
  frame.GetMainView().UpdateData(true);
  if (LoggingFile().StartLogging(0) != CLoggingFile::RESULT_OK) ShowLogStartFailure();
  frame.UpdateView(UPDATE_LOGGING);
}

void CTrelvaniApp::OnLogStop() {
  LoggingFile().StopLogging();
  GetMainFrame().UpdateView(UPDATE_LOGGING);
}

void CTrelvaniApp::OnLogFolder() {
  CMainFrame& frame = GetMainFrame();
  // A relative folder such as "." is made absolute, so the chooser starts at a full path.
  const QString start = QDir(QFile::decodeName(LoggingFile().GetFolder().c_str())).absolutePath();
  if (const std::optional<QString> chosen = ChooseFolder(&frame, QString::fromUtf8(kLogFolderTitle), start)) {
    LoggingFile().SetFolder(QFile::encodeName(*chosen).toStdString());
  }
}

void CTrelvaniApp::OnPortSetup() {
  if (const std::optional<PortSetup> chosen = CDlgCommunicationPortSetup::Run(DialogParent(), {m_portName, m_dcb})) {
    ApplyPortSetup(*chosen);
  }
}

void CTrelvaniApp::ApplyPortSetup(const PortSetup& chosen) {
  CCommunication& port = GetCommunication();
  // The port is reopened only for a new name. The DCB is applied either way, and after the
  // reopening, so that it reaches the newly opened port: a change of settings alone leaves the
  // connection open.
  if (chosen.portName != m_portName) {
    m_portName = chosen.portName;
    port.Close();
    port.Open(m_portName);
  }
  m_dcb = chosen.dcb;
  port.ApplyDcb(m_dcb);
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

// The folder stays fixed while a log is being written.
bool CTrelvaniApp::CanChangeLogFolder() {
  return !LoggingFile().IsLogging();
}

}  // namespace trelvani
