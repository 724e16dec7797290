/*
 * Lets the user edit a port's name, reconnect choice, pauses and line parameters in two modal
 * dialogs, one opened from the other. The outer dialog works on member copies of the given setup:
 * DoDataExchange moves them to and from the widgets, and its result is read from those members.
 * The details dialog keeps the given record as a base and builds its answer from the widgets on
 * request. A confirmed details answer only reaches the outer dialog's copy, so cancelling the
 * outer dialog still drops it.
 */
#include "ui/dialogs/port_setup_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <array>

#include "port/port_list.h"

namespace trelvani {
namespace {

// These are suggestions only: the box that lists them is editable, so another whole number its
// validator accepts can be typed.
constexpr std::array<std::uint32_t, 16> kBaudRates{110,   300,   600,   1200,   2400,   4800,   9600,   14400,
                                                   19200, 38400, 57600, 115200, 230400, 460800, 921600, 1000000};

// One line of a drop-down list: the UTF-8 text shown and the number kept with it as item data.
// Code reads the number back, so texts can be reworded or translated without changing what is
// stored.
struct Choice {
  const char* text;
  int value;
};

// The first entry of each of these tables is also the one ChoiceBox falls back to, so the order
// matters beyond looks.
constexpr std::array<Choice, 5> kParities{Choice{"なし", kNoParity}, Choice{"奇数", kOddParity},
                                          Choice{"偶数", kEvenParity}, Choice{"マーク", kMarkParity},
                                          Choice{"スペース", kSpaceParity}};
constexpr std::array<Choice, 3> kStopBits{Choice{"1", kOneStopBit}, Choice{"1.5", kOneAndHalfStopBits},
                                          Choice{"2", kTwoStopBits}};
constexpr std::array<Choice, 3> kFlowControls{Choice{"なし", static_cast<int>(FlowControl::kNone)},
                                              Choice{"ハードウェア (RTS/CTS)", static_cast<int>(FlowControl::kRtsCts)},
                                              Choice{"Xon / Xoff", static_cast<int>(FlowControl::kXonXoff)}};

// Fills a list from a choice table and selects the entry whose value is `selected`. findData gives
// -1 for a value not in the table, and max turns that into 0, the first entry: a parity of 2 would
// be looked up by value, not taken as the third line.
template <std::size_t N>
QComboBox* ChoiceBox(const std::array<Choice, N>& choices, int selected) {
  auto* box = new QComboBox;
  for (const Choice& choice : choices) box->addItem(QString::fromUtf8(choice.text), choice.value);
  box->setCurrentIndex(std::max(0, box->findData(selected)));
  return box;
}

// The list's completer offers the ports whose names begin with what is typed
// but replaces nothing unless the user picks one: the combo box's own inline
// completion turns a name that is all selected, or the start of a listed
// name, into that listed port on Enter, and matches names in any case though
// device names differ by case.
QCompleter* KeepingCompleter(QComboBox& box) {
  // Sharing the box's own model means a port added to the list is offered for completion too, with
  // no second list to keep in step.
  auto* completer = new QCompleter(box.model(), &box);
  completer->setCaseSensitivity(Qt::CaseSensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  return completer;
}

// Enter over the completer's list of ports means OK, as everywhere else in
// the dialog: the name shown (the one typed, or the one picked in the list)
// is chosen at once. The list's own Enter would only close the list, so a
// typed name that is listed (loopback) took a second Enter.
class EnterMeansOk final : public QObject {
 public:
  // The popup is the filter's parent, so the filter lives as long as the list it watches. Qt runs
  // the filter installed last first, so this one sees a key before the completer's own filter
  // does.
  EnterMeansOk(QDialog& dialog, QWidget& popup) : QObject(&popup), dialog_(dialog) { popup.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // The popup is hidden before the dialog closes. accept() is virtual, so the call reaches the
    // override that copies the widgets into the members.
    static_cast<QWidget*>(watched)->hide();
    dialog_.accept();
    // True ends the event here; otherwise the list would handle the same Enter again.
    return true;
  }

 private:
  QDialog& dialog_;
};

// Longer pauses are no pacing but a mistake.
constexpr int kLongestSendDelayMs = 60000;

// A spin box for a pause, from 0 (no pause) to the longest allowed. QSpinBox clamps what it is
// given, so a stored 90000 is shown as 60000 and comes back as 60000 on OK.
QSpinBox* DelayBox(const char* name) {
  auto* box = new QSpinBox;
  box->setObjectName(QLatin1String(name));
  box->setRange(0, kLongestSendDelayMs);
  box->setSuffix(QStringLiteral(" ms"));
  return box;
}

// Reduces the record's flag bits to one of the three choices offered. CTS is tested first, so a
// record with both CTS and Xon/Xoff bits shows as RTS/CTS; one direction of Xon/Xoff alone is
// enough to show Xon / Xoff.
FlowControl FlowControlOf(const Dcb& dcb) {
  if ((dcb.flags & kDcbOutxCtsFlow) != 0) return FlowControl::kRtsCts;
  if ((dcb.flags & (kDcbOutX | kDcbInX)) != 0) return FlowControl::kXonXoff;
  return FlowControl::kNone;
}

}  // namespace

CDlgCommunicationPortSetup::CDlgCommunicationPortSetup(const PortSetup& current,
                                                       const std::vector<std::string>& portNames, QWidget* parent)
    : QDialog(parent),
      m_portName(current.portName),
      m_dcb(current.dcb),
      m_reconnect(current.reconnect),
      m_pacing(current.pacing),
      m_cmbPortName(new QComboBox),
      m_chkReconnect(new QCheckBox(QStringLiteral("自動再接続"))),
      m_spnCharDelay(DelayBox("CharDelay")),
      m_spnLineDelay(DelayBox("LineDelay")) {
  setWindowTitle(QStringLiteral("通信ポート設定"));
  m_cmbPortName->setObjectName(QStringLiteral("PortName"));
  m_cmbPortName->setEditable(true);
  // Without this, pressing Enter on a typed name would add that name to the list as a new item.
  m_cmbPortName->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& name : portNames) m_cmbPortName->addItem(QString::fromStdString(name));
  // A name the search does not find (a link, a pseudo-terminal, a by-id
  // name) is listed too, so the list never offers only other ports.
  if (!current.portName.empty() && std::find(portNames.begin(), portNames.end(), current.portName) == portNames.end()) {
    m_cmbPortName->insertItem(0, QString::fromStdString(current.portName));
  }
  m_cmbPortName->setCompleter(KeepingCompleter(*m_cmbPortName));
  new EnterMeansOk(*this, *m_cmbPortName->completer()->popup());  // the list owns it
  m_chkReconnect->setObjectName(QStringLiteral("AutoReconnect"));

  auto* details = new QPushButton(QStringLiteral("詳細設定(&D)..."));
  details->setObjectName(QStringLiteral("DetailSettings"));
  // Push buttons in a dialog are auto-default unless told otherwise, so this one would take Enter
  // away from OK while it has the focus. Cancel is set the same way below.
  details->setAutoDefault(false);
  connect(details, &QPushButton::clicked, this, &CDlgCommunicationPortSetup::OnDetailSettings);

  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("IDOK"));
  ok->setDefault(true);
  // The slot is named through QDialog, but accept() is virtual, so a click runs this class's
  // override and saves the widgets first.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"));
  cancel->setObjectName(QStringLiteral("IDCANCEL"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(details, 0, 0);
  grid->addWidget(m_cmbPortName, 0, 1, 1, 2);
  grid->addWidget(m_chkReconnect, 1, 1, 1, 2);
  auto* charDelay = new QLabel(QStringLiteral("文字間ディレイ(&C):"));
  charDelay->setBuddy(m_spnCharDelay);
  grid->addWidget(charDelay, 2, 0);
  grid->addWidget(m_spnCharDelay, 2, 1, 1, 2);
  auto* lineDelay = new QLabel(QStringLiteral("行間ディレイ(&L):"));
  lineDelay->setBuddy(m_spnLineDelay);
  grid->addWidget(lineDelay, 3, 0);
  grid->addWidget(m_spnLineDelay, 3, 1, 1, 2);
  grid->addWidget(ok, 4, 1);
  grid->addWidget(cancel, 4, 2);
  // The widgets are filled only now, when the list holds its ports and can be searched for the
  // current name.
  DoDataExchange(false);
  m_cmbPortName->setFocus();  // the name is what the user comes to change
}

// Searches for ports afresh on each call, then blocks in exec() until the dialog is closed.
// Chosen() is read only after acceptance, because that is when the members match the widgets.
std::optional<PortSetup> CDlgCommunicationPortSetup::Run(QWidget* parent, const PortSetup& current) {
  std::vector<std::string> names;
  for (const SerialPortEntry& entry : ListSerialPorts()) names.push_back(entry.name);
  CDlgCommunicationPortSetup dialog(current, names, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

// Both directions sit in one place, so a new setting needs a line in each branch; with only one,
// it would be shown but not saved, or the reverse.
void CDlgCommunicationPortSetup::DoDataExchange(bool save) {
  if (save) {
    m_portName = m_cmbPortName->currentText().toStdString();
    m_reconnect = m_chkReconnect->isChecked();
    m_pacing = {static_cast<std::uint32_t>(m_spnCharDelay->value()),
                static_cast<std::uint32_t>(m_spnLineDelay->value())};
  } else {
    const QString name = QString::fromStdString(m_portName);
    // Adding the first item made it current, so the index is set to the matching port, or to -1
    // when there is none. The text is set afterwards because changing the index rewrites the edit
    // field.
    m_cmbPortName->setCurrentIndex(m_cmbPortName->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_cmbPortName->setCurrentText(name);
    m_chkReconnect->setChecked(m_reconnect);
    m_spnCharDelay->setValue(static_cast<int>(m_pacing.charDelayMs));
    m_spnLineDelay->setValue(static_cast<int>(m_pacing.lineDelayMs));
  }
}

// Saves the widgets first so that the details dialog's title carries the name as typed so far.
// Writing to the members early is harmless to a later cancel, since Run then returns nothing.
void CDlgCommunicationPortSetup::OnDetailSettings() {
  DoDataExchange(true);
  if (const std::optional<Dcb> dcb = CDlgPortParameters::Run(this, m_portName, m_dcb)) m_dcb = *dcb;
}

// Chosen() reads members, not widgets, so the copy has to happen before the dialog closes.
void CDlgCommunicationPortSetup::accept() {
  DoDataExchange(true);
  QDialog::accept();
}

// The record is accepted or replaced by the defaults as a whole, before a widget is filled from
// it. It stays in m_base so that fields without a widget survive into the answer.
CDlgPortParameters::CDlgPortParameters(const std::string& portName, const Dcb& dcb, QWidget* parent)
    : QDialog(parent), m_base(IsAcceptedDcb(dcb) ? dcb : DefaultDcb()) {
  setWindowTitle(QStringLiteral("詳細設定 [%1]").arg(QString::fromStdString(portName)));
  m_cmbBaudRate = new QComboBox;
  m_cmbBaudRate->setObjectName(QStringLiteral("BaudRate"));
  m_cmbBaudRate->setEditable(true);
  m_cmbBaudRate->setInsertPolicy(QComboBox::NoInsert);
  // The upper bound fits a 32-bit unsigned number, so the rate read back in Chosen() cannot
  // overflow.
  m_cmbBaudRate->lineEdit()->setValidator(new QIntValidator(1, 99999999, m_cmbBaudRate));
  for (const std::uint32_t rate : kBaudRates) m_cmbBaudRate->addItem(QString::number(rate));
  // The box is editable, so a rate missing from the list, such as 250000, is still shown as text.
  m_cmbBaudRate->setCurrentText(QString::number(m_base.BaudRate));

  m_cmbDataBits = new QComboBox;
  m_cmbDataBits->setObjectName(QStringLiteral("DataBits"));
  for (int bits = 5; bits <= 8; ++bits) m_cmbDataBits->addItem(QString::number(bits), bits);
  // Selects by stored value: 7 data bits give index 2, as the list starts at 5. A size not listed
  // would select index 0.
  m_cmbDataBits->setCurrentIndex(std::max(0, m_cmbDataBits->findData(static_cast<int>(m_base.ByteSize))));

  m_cmbParity = ChoiceBox(kParities, m_base.Parity);
  m_cmbParity->setObjectName(QStringLiteral("Parity"));
  m_cmbStopBits = ChoiceBox(kStopBits, m_base.StopBits);
  m_cmbStopBits->setObjectName(QStringLiteral("StopBits"));
  m_cmbFlowControl = ChoiceBox(kFlowControls, static_cast<int>(FlowControlOf(m_base)));
  m_cmbFlowControl->setObjectName(QStringLiteral("FlowControl"));

  auto* buttons = new QDialogButtonBox;
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("IDOK"));
  buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("IDCANCEL"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("ビット/秒(&B):"), m_cmbBaudRate);
  form->addRow(QStringLiteral("データ ビット(&D):"), m_cmbDataBits);
  form->addRow(QStringLiteral("パリティ(&P):"), m_cmbParity);
  form->addRow(QStringLiteral("ストップ ビット(&S):"), m_cmbStopBits);
  form->addRow(QStringLiteral("フロー制御(&F):"), m_cmbFlowControl);
  form->addRow(buttons);
}

std::optional<Dcb> CDlgPortParameters::Run(QWidget* parent, const std::string& portName, const Dcb& dcb) {
  CDlgPortParameters dialog(portName, dcb, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

// Starts from m_base and overwrites only what the dialog shows, so other fields and flag bits go
// through to the later steps unchanged.
Dcb CDlgPortParameters::Chosen() const {
  Dcb dcb = m_base;
  dcb.DCBlength = static_cast<std::uint32_t>(kDcbSize);
  dcb.BaudRate = m_cmbBaudRate->currentText().toUInt();
  dcb.ByteSize = static_cast<std::uint8_t>(m_cmbDataBits->currentData().toInt());
  dcb.Parity = static_cast<std::uint8_t>(m_cmbParity->currentData().toInt());
  // Keeps the parity flag in agreement with the Parity field set just above: none clears the bit,
  // any other choice sets it, and the remaining flags stay.
  dcb.flags = dcb.Parity == kNoParity ? dcb.flags & ~kDcbParity : dcb.flags | kDcbParity;
  dcb.StopBits = static_cast<std::uint8_t>(m_cmbStopBits->currentData().toInt());
  return WithFlowControl(dcb, static_cast<FlowControl>(m_cmbFlowControl->currentData().toInt()));
}

}  // namespace trelvani
