#include "ui/shell/port_status_fields.h"

#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <array>
#include <utility>

namespace trelvani {
namespace {

constexpr std::array<char, 5> kParityLetters{'N', 'O', 'E', 'M', 'S'};

// A lamp is lit by its colour and says its state in its tooltip; "lamp" is
// "on", "off" or "unknown" for whoever reads it without looking.
void ShowLamp(QLabel& lamp, const char* signal, std::optional<bool> level) {
  const char* state = !level ? "unknown" : *level ? "on" : "off";
  lamp.setProperty("lamp", QLatin1String(state));
  const char* said = !level ? "不明" : *level ? "オン" : "オフ";
  lamp.setToolTip(QStringLiteral("%1: %2").arg(QLatin1String(signal), QString::fromUtf8(said)));
  if (level.value_or(false)) {
    lamp.setStyleSheet(
        QStringLiteral("QLabel { background-color: #2e7d32; color: white; border: 1px solid #1b5e20;"
                       " padding: 0 4px; }"));
  } else {
    lamp.setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); padding: 0 4px; }"));
  }
  lamp.setEnabled(level.has_value());  // an unknown level is grayed
}

QLabel* AddField(QStatusBar& bar, QLabel* field, const char* name) {
  field->setObjectName(QLatin1String(name));
  bar.addPermanentWidget(field);
  return field;
}

QLabel* MakeField(QStatusBar& bar, const char* name, const char* text = "") {
  return AddField(bar, new QLabel(QString::fromUtf8(text)), name);
}

// A lamp that switches its line when clicked.
class SwitchLamp final : public QLabel {
 public:
  SwitchLamp(const char* text, std::function<void()> clicked)
      : QLabel(QString::fromUtf8(text)), clicked_(std::move(clicked)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && isEnabled() && clicked_) clicked_();
    QLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> clicked_;
};

}  // namespace

QString LineSettingsText(const Dcb& dcb) {
  const char parity = dcb.Parity < kParityLetters.size() ? kParityLetters[dcb.Parity] : '?';
  const char* stopBits = dcb.StopBits == kTwoStopBits ? "2" : dcb.StopBits == kOneAndHalfStopBits ? "1.5" : "1";
  return QStringLiteral("%1 %2%3%4")
      .arg(dcb.BaudRate)
      .arg(dcb.ByteSize)
      .arg(QLatin1Char(parity))
      .arg(QLatin1String(stopBits));
}

QString PortStateText(const PortIndicators& port) {
  const char* state = "クローズ";
  switch (port.state) {
    case PortState::kOpen:
      state = "オープン";
      break;
    case PortState::kConnecting:
      state = "接続中";
      break;
    case PortState::kLost:
      state = "切断";
      break;
    case PortState::kClosed:
      break;
  }
  return QStringLiteral("%1: %2").arg(QString::fromStdString(port.portName), QString::fromUtf8(state));
}

CPortStatusFields::CPortStatusFields(QStatusBar& bar, std::function<void()> rtsClicked,
                                     std::function<void()> dtrClicked)
    : port_(MakeField(bar, "PortField")),
      lineSettings_(MakeField(bar, "LineSettingsField")),
      cts_(MakeField(bar, "CtsLamp", "CTS")),
      rts_(AddField(bar, new SwitchLamp("RTS", std::move(rtsClicked)), "RtsLamp")),
      dsr_(MakeField(bar, "DsrLamp", "DSR")),
      dtr_(AddField(bar, new SwitchLamp("DTR", std::move(dtrClicked)), "DtrLamp")),
      dcd_(MakeField(bar, "DcdLamp", "DCD")),
      ri_(MakeField(bar, "RiLamp", "RI")) {
  // A long name (a by-id name) is cut at the field's edge rather than
  // widening the window past a small screen; the tooltip shows it whole.
  constexpr int kLeastCharacters = 16;
  port_->setMinimumWidth(port_->fontMetrics().averageCharWidth() * kLeastCharacters);
}

void CPortStatusFields::Show(const PortIndicators& port) {
  const bool open = port.state == PortState::kOpen;
  port_->setText(PortStateText(port));
  port_->setToolTip(port_->text());
  lineSettings_->setText(open ? LineSettingsText(port.lineSettings) : QString());
  lineSettings_->setVisible(open);
  ShowLamp(*cts_, "CTS", open ? std::optional<bool>(port.cts) : std::optional<bool>(false));
  ShowLamp(*rts_, "RTS", open ? port.rts : std::optional<bool>(false));
  const auto reported = [open](bool level) { return std::optional<bool>(open && level); };
  ShowLamp(*dsr_, "DSR", reported(port.dsr));
  ShowLamp(*dcd_, "DCD", reported(port.dcd));
  ShowLamp(*ri_, "RI", reported(port.ri));
  ShowLamp(*dtr_, "DTR", open ? port.dtr : std::optional<bool>(false));
  // Unknown is grayed, but the lamp still switches its line: on, to begin with.
  rts_->setEnabled(open);
  dtr_->setEnabled(open);
}

}  // namespace trelvani
