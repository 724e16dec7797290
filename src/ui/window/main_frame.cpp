#include "ui/window/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <optional>

#include "compiler/program.h"
#include "ui/desktop/core_paths.h"
#include "ui/desktop/program_icon.h"
#include "ui/dialogs/user_dialogs.h"
#include "ui/form/command_ids.h"
#include "ui/form/missing_object_guard.h"
#include "ui/form/text_decoding.h"
#include "ui/form/trelvani_doc.h"
#include "ui/form/trelvani_view.h"
#include "ui/window/channel_pump.h"
#include "ui/window/mnemonic_keys.h"
#include "ui/window/transfer_bar.h"

namespace trelvani {
namespace {

constexpr qint64 kRefreshInterval = 16;  // ms: about 60 refreshes a second
// The log field's width in average characters: a path is cut to it.
constexpr int kLogFieldCharacters = 16;
constexpr auto kWorkerEndLimit = std::chrono::seconds(10);
// What a title bar and borders take, before the window system has said so.
constexpr QSize kFrameAllowance(16, 48);

// The two halves of a command's string-table text.
struct PromptParts {
  QString statusTip;
  QString toolTip;
};

PromptParts SplitPrompt(int id) {
  const QString text = QString::fromUtf8(CommandPrompt(id));
  const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
  if (lineFeed < 0) return {text, QString()};
  return {text.left(lineFeed), text.mid(lineFeed + 1)};
}

// A menu entry's text as the menu shows it. The entries with a key are
// written "スクリプトをクリア\tCtrl+N(&N)": the key after the tab, then the
// mnemonic. The menu draws the key in its own column from the action's
// shortcut; the mnemonic goes with the entry's name, so the key shows once,
// without a "(N)" after it.
QString MenuEntryText(const QString& text) {
  const qsizetype tab = text.indexOf(QLatin1Char('\t'));
  if (tab < 0) return text;
  const QString key = text.mid(tab + 1);
  const qsizetype mnemonic = key.lastIndexOf(QStringLiteral("(&"));
  return text.left(tab) + (mnemonic < 0 ? QString() : key.mid(mnemonic));
}

// The form scrolls when the window is smaller than the form's least size (a
// small screen, a large scale), so every control stays within reach; a
// larger window stretches the form. The window starts at the form's size.
class FormScrollArea : public QScrollArea {
 public:
  explicit FormScrollArea(QWidget* form) {
    setObjectName(QStringLiteral("FormScrollArea"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(form);
  }
  // Not bounded as a scroll area's own is: the window starts at the form's size.
  QSize sizeHint() const override { return widget()->sizeHint(); }
};

bool HasLocalFile(const QMimeData* data) {
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

CMainFrame::CMainFrame(IFFrameHost& app, CTrelvaniDoc& document, ChannelPump& pump)
    : NoticeHandlers(app.LoggingFile()), m_app(app), m_document(document), m_pump(pump) {
  setObjectName(QStringLiteral("MainFrame"));
  auto* view = new CTrelvaniView(app, document);
  setCentralWidget(new FormScrollArea(view));
  BuildMenus();
  BuildToolBar();
  BuildStatusBar();
  new CMnemonicKeys(*this, view->FormButtons(), m_menus);  // the window owns it
  setAcceptDrops(true);
  m_refreshTimer.setSingleShot(true);
  connect(&m_refreshTimer, &QTimer::timeout, this, Guarded([this] { RunGatheredRefreshes(); }));
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::MakeAction(int id, const QString& text) {
  auto* action = new QAction(text, this);
  action->setProperty("commandId", id);
  const PromptParts prompt = SplitPrompt(id);
  action->setStatusTip(prompt.statusTip);
  if (!prompt.toolTip.isEmpty()) action->setToolTip(prompt.toolTip);
  action->setIconVisibleInMenu(false);
  return action;
}

void CMainFrame::BuildMenus() {
  for (const MenuDefinition& definition : MainMenus()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(definition.title));
    m_menus.append(menu);
    QMenu* submenu = nullptr;
    const char* submenuTitle = nullptr;
    for (const MenuEntry& entry : definition.entries) {
      if (entry.id == 0) {
        menu->addSeparator();
        continue;
      }
      if (entry.submenu != nullptr && entry.submenu != submenuTitle) {
        submenuTitle = entry.submenu;
        submenu = menu->addMenu(MenuEntryText(QString::fromUtf8(submenuTitle)));
      }
      QAction* action = MakeAction(entry.id, MenuEntryText(QString::fromUtf8(entry.text)));
      m_actions.insert(entry.id, action);
      (entry.submenu != nullptr ? submenu : menu)->addAction(action);
      if (entry.id != ID_FILE_MRU_FILE1) continue;
      // The recent scripts take the place of the grayed entry when there are any.
      action->setEnabled(false);
      for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* recent = MakeAction(ID_FILE_MRU_FILE1 + i, QString());
        recent->setVisible(false);
        m_recentFileActions.append(recent);
        menu->addAction(recent);
      }
    }
  }
  Action(ID_FILE_NEW)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  Action(ID_FILE_OPEN)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  Action(ID_FILE_RELOAD)->setShortcut(QKeySequence(Qt::Key_F5));
  Action(ID_VIEW_TIMESTAMPS)->setCheckable(true);
  Action(ID_PORT_DTR)->setCheckable(true);
  Action(ID_PORT_RTS)->setCheckable(true);
  Action(ID_SEND_BREAK)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  Action(ID_VIEW_TEXT)->setCheckable(true);
  Action(ID_VIEW_FIND)->setShortcut(QKeySequence::Find);
  Action(ID_VIEW_TOOLBAR)->setCheckable(true);
  Action(ID_VIEW_STATUS_BAR)->setCheckable(true);
  // The console's options close the menu of the port's settings.
  for (QMenu* menu : m_menus) {
    if (menu->actions().contains(Action(ID_PORT_SETUP))) BuildConsoleOptionMenus(*menu);
  }
}

void CMainFrame::BuildConsoleOptionMenus(QMenu& settings) {
  settings.addSeparator();
  const struct {
    const char* title;
    std::span<const OptionChoice> choices;
    QActionGroup** group;
  } options[] = {
      {kLineEndMenuTitle, LineEndMenuChoices(), &m_lineEndChoices},
      {kEncodingMenuTitle, EncodingMenuChoices(), &m_encodingChoices},
      {kScrollBackMenuTitle, ScrollBackMenuChoices(), &m_scrollBackChoices},
  };
  for (const auto& option : options) {
    QMenu* submenu = settings.addMenu(QString::fromUtf8(option.title));
    *option.group = new QActionGroup(this);
    for (const OptionChoice& choice : option.choices) {
      QAction* action = submenu->addAction(QString::fromUtf8(choice.text));
      action->setCheckable(true);
      action->setData(choice.value);
      (*option.group)->addAction(action);
    }
  }
}

void CMainFrame::BuildToolBar() {
  m_wndToolBar = addToolBar(QStringLiteral("Trelvani"));
  m_wndToolBar->setObjectName(QStringLiteral("AFX_IDW_TOOLBAR"));
  // The port's lines have no stock icons: their buttons show a word.
  const struct {
    int id;
    const char* themeIcon;  // null: the word
    QStyle::StandardPixmap fallback;
    const char* word;
  } buttons[] = {
      {ID_FILE_NEW, "document-new", QStyle::SP_FileIcon, nullptr},
      {ID_FILE_OPEN, "document-open", QStyle::SP_DialogOpenButton, nullptr},
      {0, nullptr, QStyle::SP_CustomBase, nullptr},
      {ID_PORT_DTR, nullptr, QStyle::SP_CustomBase, "DTR"},
      {ID_PORT_RTS, nullptr, QStyle::SP_CustomBase, "RTS"},
      {ID_SEND_BREAK, nullptr, QStyle::SP_CustomBase, "ブレーク"},
      {0, nullptr, QStyle::SP_CustomBase, nullptr},
      {ID_APP_ABOUT, "help-about", QStyle::SP_MessageBoxInformation, nullptr},
  };
  for (const auto& button : buttons) {
    if (button.id == 0) {
      m_wndToolBar->addSeparator();
      continue;
    }
    QAction* action = Action(button.id);
    if (button.themeIcon != nullptr) {
      action->setIcon(QIcon::fromTheme(QLatin1String(button.themeIcon), style()->standardIcon(button.fallback)));
    } else {
      action->setIconText(QString::fromUtf8(button.word));
    }
    m_wndToolBar->addAction(action);
  }
  Action(ID_VIEW_TOOLBAR)->setChecked(true);
}

void CMainFrame::BuildStatusBar() {
  m_readyLabel = new QLabel(QString::fromUtf8(kReadyText));
  m_readyLabel->setObjectName(QStringLiteral("MessagePane"));
  // A long text is cut at the pane's edge rather than widening the window.
  m_readyLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->addWidget(m_readyLabel, 1);
  m_logFileLabel = new QLabel;
  m_logFileLabel->setObjectName(QStringLiteral("LogFileField"));
  statusBar()->addPermanentWidget(m_logFileLabel);
  IFFrameHost* app = &m_app;
  m_portFields = std::make_unique<CPortStatusFields>(*statusBar(), Guarded([app] { app->OnPortRts(); }),
                                                     Guarded([app] { app->OnPortDtr(); }));
  m_transferBar =
      std::make_unique<CTransferBar>(*statusBar(), Guarded([app] { app->Core().GetEngine().CancelTransfer(); }));
  Action(ID_VIEW_STATUS_BAR)->setChecked(true);
}

void CMainFrame::ShowReady() {
  m_readyLabel->setText(QString::fromUtf8(kReadyText));
  m_readyLabel->setToolTip(QString());
}

void CMainFrame::ShowCompileSummary(std::size_t count, const std::string& first) {
  if (count == 0) {
    ShowReady();
    return;
  }
  const QString text = QStringLiteral("メッセージ %1 件: %2").arg(count).arg(DecodeScriptText(first));
  m_readyLabel->setText(text);
  m_readyLabel->setToolTip(text);
}

QString CMainFrame::IdleText() const {
  return m_readyLabel->text();
}

// The toolbar's buttons of the lines follow the port at once, not only when
// a menu opens: pressed while their line is on, usable while the port is open.
void CMainFrame::ShowPortIndicators(const PortIndicators& port) {
  m_portFields->Show(port);
  const bool open = port.state == PortState::kOpen;
  const struct {
    int id;
    std::optional<bool> level;
  } lines[] = {{ID_PORT_DTR, port.dtr}, {ID_PORT_RTS, port.rts}};
  for (const auto& line : lines) {
    Action(line.id)->setChecked(open && line.level.value_or(false));
    Action(line.id)->setEnabled(open);
  }
  Action(ID_SEND_BREAK)->setEnabled(open);
}

void CMainFrame::ResizeToForm() {
  QSize room = screen()->availableGeometry().size();
  const QSize frame = frameGeometry().size() - size();
  room -= frame.isNull() ? kFrameAllowance : frame;
  resize(sizeHint().boundedTo(room).expandedTo(minimumSizeHint()));
}

void CMainFrame::FitScreen() {
  if (isMaximized() || isFullScreen()) return;
  const QRect room = screen()->availableGeometry();
  const QSize border = frameGeometry().size() - size();
  const QSize fitting = size().boundedTo(room.size() - border);
  if (fitting != size()) resize(fitting);
  QRect placed(frameGeometry().topLeft(), fitting + border);
  placed.moveRight(std::min(placed.right(), room.right()));
  placed.moveBottom(std::min(placed.bottom(), room.bottom()));
  placed.moveLeft(std::max(placed.left(), room.left()));
  placed.moveTop(std::max(placed.top(), room.top()));
  if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
}

CTrelvaniView& CMainFrame::GetMainView() {
  auto* scroller = qobject_cast<QScrollArea*>(centralWidget());
  auto* view = scroller != nullptr ? qobject_cast<CTrelvaniView*>(scroller->widget()) : nullptr;
  if (view == nullptr) throw IFFormHost::RESULT_MISSING_OBJECT;
  return *view;
}

CLogMonitor& CMainFrame::GetLogMonitor() {
  return GetMainView().GetLogMonitor();
}

// A transfer tells its start, progress and end in status texts: the bar
// follows them.
void CMainFrame::AddStatusText(const std::string& text) {
  m_app.AddStatusText(text.c_str());
  m_transferBar->Show(m_app.Core().GetEngine().TransferProgressNow());
}

void CMainFrame::HandlePortNotice(const CtsChanged& cts) {
  m_app.NoteCtsLevel(cts.on);
}

void CMainFrame::HandlePortNotice(const ModemLinesChanged& lines) {
  m_app.NoteModemLines(lines);
}

void CMainFrame::HandlePortNotice(const OutputLineDriven& driven) {
  m_app.NoteOutputLine(driven);
}

void CMainFrame::HandlePortNotice(const PortStateChanged& changed) {
  m_app.NotePortState(changed);
}

void CMainFrame::HandlePortNotice(const LineSettingsApplied& applied) {
  m_app.NoteLineSettingsApplied(applied);
}

// Told at once, and kept in the Status pane after the box is closed.
void CMainFrame::ReportLogFileError(const std::string& text) {
  m_app.AddStatusText(text.c_str());
  ShowFailureWithoutWaiting(this, QString::fromStdString(text), QString());
}

void CMainFrame::ShowTraffic(ByteRunKind kind, std::span<const std::uint8_t> bytes, std::int64_t timeMs) {
  GetMainView().ShowTraffic(kind, bytes, timeMs);
}

// The field shows where the log goes, the folder "." resolved: the file while
// logging, else the folder the next file goes into. A long path is cut in the
// middle to the field's width, keeping its start and its end (the file's
// name); the tooltip has it whole.
void CMainFrame::ShowLogFile() {
  const CLoggingFile& logging = m_app.LoggingFile();
  const bool logs = logging.IsLogging();
  const QFileInfo place(WindowPath(logs ? logging.CurrentFileName() : logging.GetFolder()));
  const QString path =
      QDir::toNativeSeparators(logs ? place.absoluteFilePath() : QDir(place.filePath()).absolutePath());
  const QString caption = logs ? QStringLiteral("ログ: ") : QStringLiteral("ログの保存先: ");
  const QFontMetrics metrics = m_logFileLabel->fontMetrics();
  const int room = metrics.averageCharWidth() * kLogFieldCharacters - metrics.horizontalAdvance(caption);
  m_logFileLabel->setText(caption + metrics.elidedText(path, Qt::ElideMiddle, room));
  m_logFileLabel->setToolTip(path);
}

void CMainFrame::UpdateView(int group) {
  ShowLogFile();  // FCHANGE moves on to the next file with the traffic
  if (group != UPDATE_MONITOR && group != UPDATE_STATUS) {
    GetMainView().UpdateView(group);
    return;
  }
  m_gatheredGroups |= 1u << group;
  if (m_refreshTimer.isActive()) return;
  // After a quiet spell the first refresh runs at once; in a flood, one a frame.
  const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : kRefreshInterval;
  m_refreshTimer.start(static_cast<int>(std::max<qint64>(0, kRefreshInterval - since)));
}

void CMainFrame::RunGatheredRefreshes() {
  const unsigned groups = m_gatheredGroups;
  m_gatheredGroups = 0;
  m_sinceRefresh.restart();
  for (const int group : {UPDATE_MONITOR, UPDATE_STATUS}) {
    if ((groups & (1u << group)) != 0) RunGuarded([this, group] { GetMainView().UpdateView(group); });
  }
}

void CMainFrame::UpdateTitle() {
  setWindowTitle(m_document.GetTitle() + QStringLiteral(" - ") + QString::fromUtf8(kAppTitle));
}

void CMainFrame::UpdateRecentFileMenu() {
  const QStringList& paths = m_app.RecentFiles().Paths();
  Action(ID_FILE_MRU_FILE1)->setVisible(paths.isEmpty());
  for (int i = 0; i < m_recentFileActions.size(); ++i) {
    QAction* recent = m_recentFileActions[i];
    recent->setVisible(i < paths.size());
    if (i >= paths.size()) continue;
    QString shown = QDir::toNativeSeparators(paths[i]);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    recent->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
  }
}

void CMainFrame::RunCloseSequence() {
  RunGuarded([this] {
    CTrelvaniView& view = GetMainView();
    view.UpdateData(true);
    view.OnClose();
  });
  m_app.GetCommunication().Close();
  // Whatever the worker read before the port closed still reaches the log
  // file and the monitor: keep handling its messages until it has ended.
  m_app.Core().StopWorker(kWorkerEndLimit, [this](std::chrono::milliseconds wait) { m_pump.Dispatch(wait); });
  m_app.Core().Channel().DetachMainWindow();
  m_closed = true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!m_closed) RunGuarded([this] { RunCloseSequence(); });
  event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (HasLocalFile(event->mimeData())) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  // Several files open one after the other; the last one stays open.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) RunGuarded([this, &url] { m_app.OpenDocumentFile(url.toLocalFile()); });
  }
  event->acceptProposedAction();
}

}  // namespace trelvani
