#include "ui/form/trelvani_view.h"

#include <QAccessible>
#include <QDataStream>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "compiler/program.h"
#include "engine/engine_port.h"
#include "ui/console/console_history.h"
#include "ui/console/console_text.h"
#include "ui/console/send_buttons.h"
#include "ui/desktop/core_paths.h"
#include "ui/desktop/program_icon.h"
#include "ui/dialogs/user_dialogs.h"
#include "ui/form/command_ids.h"
#include "ui/form/text_decoding.h"
#include "ui/form/trelvani_doc.h"
#include "ui/traffic/find_bar.h"
#include "ui/traffic/monitor_list_view.h"
#include "ui/traffic/traffic_text_accessible.h"

namespace trelvani {
namespace {

constexpr char kMonitorFilter[] = "Log Monitor (*.mon)|*.mon|全てのファイル (*.*)|*.*|";
constexpr char kCodeFilter[] = "Script Code (*.cod)|*.cod|全てのファイル (*.*)|*.*|";
constexpr char kStatusFilter[] = "Error Status (*.err)|*.err|全てのファイル (*.*)|*.*|";
constexpr std::array<std::uint32_t, 4> kExMasks{SIG_EX1, SIG_EX2, SIG_EX3, SIG_EX4};

// A pressed toggle in the theme's highlight colours, which every theme sets
// apart from its buttons (a style's own pressed look is often only a shade
// darker); a released toggle keeps the style's own look.
constexpr char kPressedToggleStyle[] =
    "QPushButton:checked { background-color: palette(highlight); color: palette(highlighted-text);"
    " border: 1px solid palette(shadow); border-radius: 3px; padding: 2px 6px; }";

QPushButton* MakeButton(const char* name, const char* caption, bool toggle = false) {
  auto* button = new QPushButton(QString::fromUtf8(caption));
  button->setObjectName(QLatin1String(name));
  button->setCheckable(toggle);
  button->setAutoDefault(false);
  if (toggle) button->setStyleSheet(QLatin1String(kPressedToggleStyle));
  return button;
}

// The text view, which assistive technology reads as a text box through an
// interface of its own (traffic_text_accessible.h), installed before the
// view exists: Qt keeps one copy of it however often it is installed.
CTrafficTextView* MakeTrafficTextView() {
  QAccessible::installFactory(AccessibleTrafficTextFor);
  return new CTrafficTextView;
}

QPlainTextEdit* MakePane(const char* name) {
  auto* pane = new QPlainTextEdit;
  pane->setObjectName(QLatin1String(name));
  pane->setReadOnly(true);
  pane->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane->setFocusPolicy(Qt::ClickFocus);
  return pane;
}

// A pane's text: each line followed by a line end, the last one too.
QString PaneText(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += '\n';
  }
  return DecodeScriptText(bytes);
}

// A caption on the left of a row of buttons, above the pane they act on.
QHBoxLayout* PaneHeader(const char* caption, std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromUtf8(caption)), 0, Qt::AlignBottom);
  row->addStretch(1);
  for (QWidget* button : buttons) row->addWidget(button, 0, Qt::AlignBottom);
  return row;
}

// A pane's caption and, beside it, the note that it has paused.
QHBoxLayout* CaptionRow(const char* caption, QLabel* paused) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromUtf8(caption)));
  row->addWidget(paused);
  row->addStretch(1);
  return row;
}

// The monitor's pause note, with how many lines went by since it paused.
QString PausedText(std::uint64_t linesGoneBy) {
  if (linesGoneBy == 0) return QStringLiteral("一時停止");
  return QStringLiteral("一時停止 (その後 %1 行)").arg(linesGoneBy);
}

QGroupBox* ToggleGroup(const char* caption, QPushButton* toggle) {
  auto* group = new QGroupBox;
  auto* row = new QHBoxLayout(group);
  row->addWidget(new QLabel(QString::fromUtf8(caption)));
  row->addWidget(toggle);
  return group;
}

}  // namespace

CTrelvaniView::CTrelvaniView(IFFormHost& app, CTrelvaniDoc& document, QWidget* parent)
    : QWidget(parent),
      m_btnLogging(MakeButton("IDC_LOGGING", "Logging(&L)", true)),
      m_btnExecute(MakeButton("IDC_EXECUTE", "Execute(&X)", true)),
      m_btnClearMonitor(MakeButton("IDC_CLEAR_MONITOR", "Clear(&1)")),
      m_btnSaveMonitor(MakeButton("IDC_SAVE_MONITOR", "Save(&M)...")),
      m_btnClearConsole(MakeButton("IDC_CLEAR_CONSOLE", "Clear(&2)")),
      m_btnReceive(MakeButton("IDC_RECEIVE", "Receive(&R)")),
      m_btnSend(MakeButton("IDC_SEND", "Send(&S)")),
      m_btnSaveCode(MakeButton("IDC_SAVE_CODE", "Save(&C)...")),
      m_btnClearStatus(MakeButton("IDC_CLEAR_STATUS", "Clear(&3)")),
      m_btnSaveStatus(MakeButton("IDC_SAVE_STATUS", "Save(&T)...")),
      m_lstMonitor(new CMonitorListView),
      m_lblPaused(new QLabel(QStringLiteral("一時停止"))),
      m_edtStatus(MakePane("IDC_STATUS")),
      m_edtCode(MakePane("IDC_CODE")),
      m_edtConsole(new QLineEdit),
      m_btnHex(MakeButton("IDC_CONSOLE_HEX", "HEX", true)),
      m_history(new CConsoleHistory(*m_edtConsole, *m_btnHex)),
      m_btnEx{MakeButton("IDC_EX1", "EX1", true), MakeButton("IDC_EX2", "EX2", true),
              MakeButton("IDC_EX3", "EX3", true), MakeButton("IDC_EX4", "EX4", true)},
      m_txtTraffic(MakeTrafficTextView()),
      m_lblTextPaused(new QLabel(QStringLiteral("一時停止"))),
      m_wndTextPane(new QWidget),
      m_splForm(new QSplitter(Qt::Vertical)),
      m_splMonitor(new QSplitter(Qt::Horizontal)),
      m_findBar(new CFindBar),
      m_sendButtons(new CSendButtonRow),
      m_app(app),
      m_document(document),
      m_monitorList(*m_lstMonitor),
      m_pLogMonitor(std::make_unique<CLogMonitor>(m_monitorList)) {
  BuildForm();
  m_document.AddView(*this);
}

CTrelvaniView::~CTrelvaniView() {
  m_document.RemoveView(*this);
}

int CTrelvaniView::DialogUnitsX(int units) const {
  static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int baseX = (QFontMetrics(font()).horizontalAdvance(alphabet) / 26 + 1) / 2;
  return units * baseX / 4;
}

// A vertical dialog unit is an eighth of the font's em, as the form's own
// 9-point font has it: a font's line height would make the form much taller
// in fonts with generous line spacing (the CJK faces).
int CTrelvaniView::DialogUnitsY(int units) const {
  return units * QFontInfo(font()).pixelSize() / 8;
}

QSize CTrelvaniView::FormSize() const {
  return {DialogUnitsX(423), DialogUnitsY(398)};
}

// With the text view beside the monitor the form starts wider, by the text
// view's share, so that neither cuts the other short where the screen has room.
QSize CTrelvaniView::sizeHint() const {
  QSize hint = FormSize().expandedTo(QWidget::sizeHint());
  if (!TextViewShown()) return hint;
  const int textView = m_txtTraffic->fontMetrics().horizontalAdvance(QLatin1Char('0')) * kTextViewStartColumns;
  const QMargins margins = layout()->contentsMargins();
  hint.setWidth(std::max(
      hint.width(), margins.left() + MonitorRowWidth() + m_splMonitor->handleWidth() + textView + margins.right()));
  return hint;
}

// The width that shows a whole monitor row (address, the 16 bytes and their
// characters) in the monitor's fixed-pitch font, whether it has it yet or not.
int CTrelvaniView::MonitorRowWidth() const {
  const QFontMetrics fixed(CMonitorListBox::FixedPitchFont(m_lstMonitor->font()));
  const int row = fixed.horizontalAdvance(QString(static_cast<qsizetype>(CLogMonitor::kLineLength), QLatin1Char('0')));
  const int textMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_lstMonitor) + 1);
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_lstMonitor);
  return row + textMargins + scrollBar + 2 * m_lstMonitor->frameWidth();
}

// Beside the text view the monitor keeps the width of a whole row; the text
// view takes what is left (and the form scrolls on a screen too narrow).
void CTrelvaniView::FitMonitorBesideText() {
  m_lstMonitor->setMinimumWidth(TextViewShown() ? MonitorRowWidth() : 0);
}

QList<QAbstractButton*> CTrelvaniView::FormButtons() const {
  QList<QAbstractButton*> buttons{m_btnLogging,      m_btnExecute,    m_btnClearMonitor, m_btnSaveMonitor,
                                  m_btnClearConsole, m_btnReceive,    m_btnSend,         m_btnSaveCode,
                                  m_btnClearStatus,  m_btnSaveStatus, m_btnHex};
  for (QPushButton* button : m_btnEx) buttons.append(button);
  return buttons;
}

void CTrelvaniView::BuildForm() {
  const QSize buttonSize(DialogUnitsX(50), DialogUnitsY(14));
  for (QPushButton* button : {m_btnLogging, m_btnExecute, m_btnClearMonitor, m_btnSaveMonitor, m_btnClearConsole,
                              m_btnReceive, m_btnSend, m_btnSaveCode, m_btnClearStatus, m_btnSaveStatus}) {
    button->setMinimumSize(buttonSize);
  }
  for (QPushButton* button : m_btnEx) button->setMinimumSize(buttonSize);
  m_btnSaveStatus->setFocusPolicy(Qt::ClickFocus);  // no tab stop on the form
  // As many lines as the list keeps, and the empty line after the last line
  // end; nothing kept for an undo that a read-only pane never offers.
  m_edtStatus->setMaximumBlockCount(static_cast<int>(StatusTextList::kMaxTexts) + 1);
  m_edtStatus->setUndoRedoEnabled(false);

  // Code and Status give up their height first on a small screen: a line
  // each shows that they hold text, and their handles give the rest back.
  for (QPlainTextEdit* pane : {m_edtCode, m_edtStatus}) {
    pane->setMinimumHeight(pane->fontMetrics().lineSpacing() + 2 * pane->frameWidth());
  }

  m_lstMonitor->setObjectName(QStringLiteral("IDC_MONITOR"));
  m_lstMonitor->setFocusPolicy(Qt::ClickFocus);
  for (QLabel* paused : {m_lblPaused, m_lblTextPaused}) {
    paused->setToolTip(QStringLiteral("一番下までスクロールするか End キーを押すと、新しい行をまた表示します"));
    paused->setStyleSheet(
        QStringLiteral("QLabel { background-color: palette(highlight); color: palette(highlighted-text);"
                       " padding: 0 4px; }"));
    paused->hide();
  }
  m_lblPaused->setObjectName(QStringLiteral("MonitorPaused"));
  m_lblTextPaused->setObjectName(QStringLiteral("TextPaused"));
  // Back at the bottom, the rows held during the pause give way to the newest.
  connect(m_lstMonitor, &CMonitorListView::FollowingChanged, m_lblPaused, [this](bool following) {
    m_lblPaused->setVisible(!following);
    if (following) m_monitorList.Publish();
  });
  connect(m_lstMonitor, &CMonitorListView::LinesGoneByChanged, m_lblPaused,
          [this](quint64 count) { m_lblPaused->setText(PausedText(count)); });
  connect(m_findBar, &CFindBar::Closed, this, [this] {
    m_lstMonitor->FollowNewest();
    m_txtTraffic->FollowNewest();
  });
  connect(m_txtTraffic, &CTrafficTextView::FollowingChanged, m_lblTextPaused,
          [this](bool following) { m_lblTextPaused->setVisible(!following); });
  m_edtConsole->setObjectName(QStringLiteral("IDC_CONSOLE"));

  auto* top = new QHBoxLayout;
  top->addSpacing(DialogUnitsX(78));
  top->addWidget(ToggleGroup("Log file", m_btnLogging));
  top->addWidget(ToggleGroup("Engine", m_btnExecute));
  top->addStretch(1);
  top->addWidget(m_btnClearMonitor, 0, Qt::AlignBottom);
  top->addWidget(m_btnSaveMonitor, 0, Qt::AlignBottom);

  auto* exRow = new QHBoxLayout;
  exRow->addStretch(1);
  for (QPushButton* button : m_btnEx) exRow->addWidget(button);

  auto* textPane = new QVBoxLayout(m_wndTextPane);
  textPane->setContentsMargins(0, 0, 0, 0);
  textPane->addLayout(CaptionRow("テキスト表示", m_lblTextPaused));
  textPane->addWidget(m_txtTraffic, 1);
  // Beside the monitor the text view with its caption asks no more height
  // than the monitor does, and shows a line at the least.
  const int textCaption = textPane->itemAt(0)->sizeHint().height() + std::max(0, textPane->spacing());
  m_txtTraffic->setMinimumHeight(std::max(m_txtTraffic->fontMetrics().lineSpacing() + 2 * m_txtTraffic->frameWidth(),
                                          m_lstMonitor->minimumSizeHint().height() - textCaption));
  m_wndTextPane->setObjectName(QStringLiteral("TextPane"));
  m_wndTextPane->hide();
  m_splMonitor->setObjectName(QStringLiteral("MonitorSplitter"));
  m_splMonitor->setChildrenCollapsible(false);
  m_splMonitor->addWidget(m_lstMonitor);
  m_splMonitor->addWidget(m_wndTextPane);
  // A wider window widens the text view; the monitor's rows have one width.
  m_splMonitor->setStretchFactor(0, 0);
  m_splMonitor->setStretchFactor(1, 1);

  // The monitor gets most of a larger window; Code and Status share the rest.
  auto* monitorPane = new QVBoxLayout;
  monitorPane->addLayout(CaptionRow("Log monitor", m_lblPaused));
  monitorPane->addWidget(m_splMonitor, 1);
  auto* consolePane = new QVBoxLayout;
  m_btnHex->setToolTip(QStringLiteral("入力を 16 進数のバイト列として送受信します (例: 0D 0A)"));
  consolePane->addLayout(PaneHeader("Console", {m_btnHex, m_btnClearConsole, m_btnSend, m_btnReceive}));
  consolePane->addWidget(m_edtConsole);
  consolePane->addWidget(m_sendButtons);
  auto* codePane = new QVBoxLayout;
  codePane->addLayout(PaneHeader("Code", {m_btnSaveCode}));
  codePane->addWidget(m_edtCode, 1);
  auto* statusPane = new QVBoxLayout;
  statusPane->addLayout(PaneHeader("Status", {m_btnClearStatus, m_btnSaveStatus}));
  statusPane->addWidget(m_edtStatus, 1);
  m_splForm->setObjectName(QStringLiteral("FormSplitter"));
  m_splForm->setChildrenCollapsible(false);
  const struct {
    QLayout* pane;
    int stretch;
  } panes[] = {{monitorPane, 108}, {consolePane, 0}, {codePane, 60}, {statusPane, 60}};
  for (const auto& pane : panes) {
    auto* holder = new QWidget;
    pane.pane->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(pane.pane);
    m_splForm->addWidget(holder);
    m_splForm->setStretchFactor(m_splForm->count() - 1, pane.stretch);
  }

  auto* form = new QVBoxLayout(this);
  form->addLayout(top);
  form->addWidget(m_splForm, 1);
  form->addWidget(m_findBar);
  form->addLayout(exRow);

  // The tab order of the form's template.
  QWidget* order[] = {m_btnLogging,     m_btnExecute, m_btnClearMonitor, m_btnSaveMonitor, m_btnClearConsole,
                      m_btnSend,        m_btnReceive, m_btnHex,          m_edtConsole,     m_btnSaveCode,
                      m_btnClearStatus, m_btnEx[0],   m_btnEx[1],        m_btnEx[2],       m_btnEx[3]};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

CLogMonitor& CTrelvaniView::GetLogMonitor() {
  if (m_pLogMonitor == nullptr) throw RESULT_NO_MONITOR;
  return *m_pLogMonitor;
}

void CTrelvaniView::ApplyMonitorFont() {
  GetLogMonitor().ApplyFixedFont();
  FitMonitorBesideText();
}

void CTrelvaniView::OnClose() {
  GetLogMonitor().RestoreFont();
}

void CTrelvaniView::ShowTextView(bool shown) {
  m_wndTextPane->setVisible(shown);
  FitMonitorBesideText();
  if (!shown) m_txtTraffic->Clear();
}

bool CTrelvaniView::TextViewShown() const {
  return !m_wndTextPane->isHidden();
}

void CTrelvaniView::ShowTraffic(ByteRunKind kind, std::span<const std::uint8_t> bytes, std::int64_t timeMs) {
  if (!TextViewShown()) return;
  const TrafficDirection direction = kind == ByteRunKind::kSent ? TrafficDirection::kSent : TrafficDirection::kReceived;
  m_txtTraffic->Lines().Add(direction, bytes, timeMs);
}

QByteArray CTrelvaniView::PaneSizes() const {
  QByteArray sizes;
  QDataStream out(&sizes, QIODevice::WriteOnly);
  out << m_splForm->saveState() << m_splMonitor->saveState();
  return sizes;
}

void CTrelvaniView::RestorePaneSizes(const QByteArray& sizes) {
  QDataStream in(sizes);
  QByteArray form;
  QByteArray monitor;
  in >> form >> monitor;
  if (in.status() != QDataStream::Ok) return;  // none kept, or not ours: the form's own sizes
  m_splForm->restoreState(form);
  m_splMonitor->restoreState(monitor);
  const QList<int> kept = m_splForm->sizes();
  m_keptFormHeight = std::accumulate(kept.begin(), kept.end(), 0);
}

// With no pane sizes kept, or kept ones taller than the form is now (a
// larger screen), the traffic panes take the height the form can give, up
// to the monitor pane's own; Code and Status keep the rest, in the shares
// they had, and at least their least. Beside the text view the monitor keeps no more than a
// whole row's width, the text view the rest. So sizes kept from a larger
// screen fit a smaller one, and a small screen shows traffic first.
void CTrelvaniView::FitPanes() {
  if (TextViewShown()) {
    const QList<int> widths = m_splMonitor->sizes();
    const int monitor = std::min(widths[0], std::max(MonitorRowWidth(), m_lstMonitor->minimumWidth()));
    m_splMonitor->setSizes({monitor, widths[0] + widths[1] - monitor});
  }
  QList<int> heights = m_splForm->sizes();  // monitor, console, Code, Status
  const int total = std::accumulate(heights.begin(), heights.end(), 0);
  if (m_keptFormHeight > 0 && m_keptFormHeight <= total) return;  // the user's own, and they fit
  const auto least = [this](int pane) { return m_splForm->widget(pane)->minimumSizeHint().height(); };
  const int wanted = m_splForm->widget(0)->sizeHint().height();
  const int most = total - heights[1] - least(2) - least(3);
  const int monitor = std::max(heights[0], std::min(wanted, most));
  if (monitor == heights[0]) return;
  const int rest = total - heights[1] - monitor;
  const int code = std::max(least(2), rest * heights[2] / std::max(1, heights[2] + heights[3]));
  m_splForm->setSizes({monitor, heights[1], code, rest - code});
}

bool CTrelvaniView::UpdateData(bool save) {
  if (save) {
    m_strConsole = m_edtConsole->text();
  } else {
    m_edtConsole->setText(m_strConsole);
  }
  return true;
}

void CTrelvaniView::OnInitialUpdate() {
  UpdateData(false);
  UpdateView(UPDATE_ALL);
}

void CTrelvaniView::UpdateView(int group) {
  if (group == UPDATE_ALL) m_btnExecute->setEnabled(!m_document.m_bNoScript);
  if (group == UPDATE_ALL || group == UPDATE_MONITOR) {
    CLogMonitor& monitor = GetLogMonitor();
    m_monitorList.Publish();
    m_txtTraffic->Publish();
    const bool shown = !monitor.IsEmpty();
    m_btnClearMonitor->setEnabled(shown);
    m_btnSaveMonitor->setEnabled(shown);
  }
  if (group == UPDATE_ALL || group == UPDATE_CONSOLE) {
    const bool typed = !m_strConsole.isEmpty();
    m_btnClearConsole->setEnabled(typed);
    m_btnSend->setEnabled(typed);
    m_btnReceive->setEnabled(typed);
  }
  if (group == UPDATE_ALL || group == UPDATE_STATUS) {
    const bool texts = !m_app.GetStatusTexts().IsEmpty();
    m_btnClearStatus->setEnabled(texts);
    m_btnSaveStatus->setEnabled(texts);
  }
  if (group == UPDATE_RUN_STATE) m_btnExecute->setChecked(m_app.Core().GetEngine().EngineIsRunning());
  if (group == UPDATE_LOGGING) {
    m_btnLogging->setChecked(m_app.LoggingFile().IsLogging());
    return;
  }
  if (group == UPDATE_ALL || group == UPDATE_SCRIPT_CLEARED || group == UPDATE_SCRIPT_OPENED) {
    m_btnSaveCode->setEnabled(!m_document.m_codeListing.empty());
  }
  if (group == UPDATE_SCRIPT_CLEARED || group == UPDATE_SCRIPT_OPENED) {
    m_edtCode->setPlainText(PaneText(m_document.m_codeListing));
  }
  if (group == UPDATE_STATUS) ShowNewStatusTexts();
}

// Only the texts added since the last refresh are drawn, at the end, and the
// pane drops its oldest lines as the list does: a script that reports for
// hours costs the same per text as one that just started. The pane is redrawn
// whole only after the list was cleared, or when more texts came at once
// than it keeps.
void CTrelvaniView::ShowNewStatusTexts() {
  const StatusTextList& list = m_app.GetStatusTexts();
  std::uint64_t unshown = list.Added() - m_statusShown;
  if (list.Clears() != m_statusClears || unshown > list.Texts().size()) {
    m_edtStatus->clear();
    m_statusClears = list.Clears();
    unshown = list.Texts().size();
  }
  m_statusShown = list.Added();
  if (unshown == 0) return;
  std::string bytes;
  for (auto text = list.Texts().end() - static_cast<std::ptrdiff_t>(unshown); text != list.Texts().end(); ++text) {
    bytes += *text;
    bytes += '\n';
  }
  // A cursor of its own: the user's selection in the pane stays as it is.
  QTextCursor end(m_edtStatus->document());
  end.movePosition(QTextCursor::End);
  end.insertText(DecodeScriptText(bytes));
  QScrollBar* bar = m_edtStatus->verticalScrollBar();
  bar->setValue(bar->maximum());  // the newest text in view
}

bool CTrelvaniView::OnUpdateSaveCode() const {
  return !m_document.m_codeListing.empty();
}

bool CTrelvaniView::OnUpdateMonitorCommands() {
  return !GetLogMonitor().IsEmpty();
}

bool CTrelvaniView::OnUpdateStatusCommands() const {
  return !m_app.GetStatusTexts().IsEmpty();
}

bool CTrelvaniView::OnUpdateConsoleCommands() const {
  return !m_strConsole.isEmpty();
}

void CTrelvaniView::OnLogging() {
  UpdateData(true);
  if (m_btnLogging->isChecked()) {
    m_app.StartLogging();
  } else {
    m_app.LoggingFile().StopLogging();
  }
  m_app.UpdateWindow(UPDATE_LOGGING);
}

void CTrelvaniView::OnExecute() {
  Engine& engine = m_app.Core().GetEngine();
  if (m_btnExecute->isChecked()) {
    engine.EngineStart();
  } else {
    engine.EngineStop();
  }
}

void CTrelvaniView::OnConsoleChange() {
  UpdateData(true);
  UpdateView(UPDATE_CONSOLE);
}

std::optional<QByteArray> CTrelvaniView::ConsoleBytes(const QString& text, bool hex) {
  const ConsoleEncoding encoding = m_app.Console().encoding;
  if (hex) {
    HexText parsed = ParseHexBytes(text);
    if (!parsed.refused) return std::move(parsed.bytes);
    ShowFailure(this, NotHexText(*parsed.refused), QString());
    return std::nullopt;
  }
  EncodedText encoded = EncodeConsoleText(text, encoding);
  if (!encoded.unencodable) return std::move(encoded.bytes);
  ShowFailure(this, UnencodableText(*encoded.unencodable, encoding), QString());
  return std::nullopt;
}

void CTrelvaniView::SendBytes(const QByteArray& bytes) {
  m_app.GetCommunication().RequestSend(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
}

// The console's text, and the chosen line end after it, go out with one
// write on the worker and show as one run of sent bytes; hexadecimal bytes
// go out as typed.
void CTrelvaniView::OnSend() {
  UpdateData(true);
  const ConsoleOptions& console = m_app.Console();
  const std::optional<QByteArray> bytes = ConsoleBytes(m_strConsole, console.hex);
  if (!bytes) return;
  SendBytes(console.hex ? *bytes : *bytes + LineEndBytes(console.lineEnd));
  m_history->Add({m_strConsole, console.hex});
}

void CTrelvaniView::OnSendButton(int index) {
  const SendButtonDefinition& button = m_sendButtons->Definitions()[static_cast<std::size_t>(index)];
  const std::optional<QByteArray> bytes = ConsoleBytes(button.data, button.hex);
  if (!bytes) {
    m_sendButtons->StopRepeating(index);
    return;
  }
  SendBytes(button.hex ? *bytes : *bytes + LineEndBytes(m_app.Console().lineEnd));
}

void CTrelvaniView::OnReceive() {
  UpdateData(true);
  const std::optional<QByteArray> bytes = ConsoleBytes(m_strConsole, m_app.Console().hex);
  if (!bytes) return;
  for (const char byte : *bytes) m_app.GetLoggerManager().QueueConsoleByte(static_cast<std::uint8_t>(byte));
}

// The engine takes the level at once; a process it releases runs at the
// worker's next step.
void CTrelvaniView::OnEx(int number) {
  const auto index = static_cast<std::size_t>(number - 1);
  m_app.Core().GetEngine().EngineSignalChanged(kExMasks[index], m_btnEx[index]->isChecked() ? 1 : 0);
}

void CTrelvaniView::OnShowFind() {
  m_findBar->Open(TextViewShown() ? CFindBar::Target::kText : CFindBar::Target::kMonitor);
}

void CTrelvaniView::OnFind(bool forward) {
  const SearchQuery query = m_findBar->Query();
  if (query.text.trimmed().isEmpty()) return;
  QByteArray bytes;
  if (query.hex) {
    HexText parsed = ParseHexBytes(query.text);
    if (parsed.refused) {
      m_findBar->Tell(QStringLiteral("16 進数のバイトとして読めない: 「%1」").arg(*parsed.refused));
      return;
    }
    bytes = std::move(parsed.bytes);
  }
  bool found = false;
  bool wrapped = false;
  if (m_findBar->Where() == CFindBar::Target::kText) {
    const Found<TrafficMatch> result = FindInTraffic(m_txtTraffic->Lines(), query, bytes,
                                                     {m_txtTraffic->CurrentMatch(), m_txtTraffic->TopLine()}, forward);
    m_txtTraffic->ShowMatch(result.match, query.hex ? QString() : query.text, query.cs);
    found = result.match.has_value();
    wrapped = result.wrapped;
  } else {
    QStringList rows;
    for (int i = 0; i < m_lstMonitor->count(); ++i) rows.append(m_lstMonitor->item(i)->text());
    const Found<MonitorMatch> result = FindInMonitor(rows, query, bytes, m_monitorMatch, forward);
    m_monitorMatch = result.match;
    found = result.match.has_value();
    wrapped = result.wrapped;
    if (found) SelectMonitorRows(result.match->row, result.match->lastRow);
  }
  m_findBar->Tell(!found     ? QStringLiteral("見つかりません")
                  : !wrapped ? QString()
                  : forward  ? QStringLiteral("末尾まで検索したので、先頭から続けました")
                             : QStringLiteral("先頭まで検索したので、末尾から続けました"));
}

// The rows of a match selected and in view: a match above the newest lines pauses the monitor.
void CTrelvaniView::SelectMonitorRows(int first, int last) {
  m_lstMonitor->setCurrentRow(first, QItemSelectionModel::ClearAndSelect);
  for (int row = first + 1; row <= last; ++row) m_lstMonitor->item(row)->setSelected(true);
  m_lstMonitor->scrollToItem(m_lstMonitor->item(first));
}

void CTrelvaniView::OnClearMonitor() {
  if (m_pLogMonitor != nullptr) m_pLogMonitor->Clear();
  m_txtTraffic->Clear();
  m_monitorMatch.reset();
  UpdateView(UPDATE_MONITOR);
}

void CTrelvaniView::OnClearConsole() {
  m_strConsole.clear();
  UpdateData(false);
}

void CTrelvaniView::OnClearStatus() {
  m_app.ClearStatusTexts();
}

QString CTrelvaniView::DefaultSaveName(const char* extension) const {
  const QString name = m_document.m_scriptName.isEmpty() ? QString::fromUtf8(kAppTitle) : m_document.m_scriptName;
  return name + QLatin1Char('.') + QLatin1String(extension);
}

void CTrelvaniView::OnSaveMonitor() {
  const std::optional<QString> path =
      ChooseSaveFile(this, DefaultSaveName("mon"), QStringLiteral("mon"), kMonitorFilter);
  if (!path) return;
  CLogMonitor& monitor = GetLogMonitor();
  if (monitor.SaveToFile(CorePath(*path)) != SaveResult::kOk) {
    ShowFailure(this, QStringLiteral("保存できない[%1]").arg(*path), QString::fromStdString(monitor.LastSaveError()));
  }
}

void CTrelvaniView::OnSaveCode() {
  const std::optional<QString> path = ChooseSaveFile(this, DefaultSaveName("cod"), QStringLiteral("cod"), kCodeFilter);
  QString error;
  if (path && !m_document.SaveCodeListing(*path, error)) {
    ShowFailure(this, QStringLiteral("保存できない[%1]").arg(*path), error);
  }
}

void CTrelvaniView::OnSaveStatus() {
  const std::optional<QString> path =
      ChooseSaveFile(this, DefaultSaveName("err"), QStringLiteral("err"), kStatusFilter);
  QString error;
  if (path && !m_app.SaveStatusTexts(*path, error)) {
    ShowFailure(this, QStringLiteral("保存できない[%1]").arg(*path), error);
  }
}

}  // namespace trelvani
