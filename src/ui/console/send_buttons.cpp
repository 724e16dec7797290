/*
 * Keeps a fixed set of button definitions in the settings and shows them as a row whose buttons,
 * shortcuts and timers share one index. A click, by mouse or shortcut, goes through OnPressed,
 * which starts or stops the timer and emits SendRequested; a timer's timeout emits the signal
 * directly. For a periodic button the checked state and the running timer go together, and
 * StopRepeating ends both.
 */
#include "ui/console/send_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>

namespace trelvani {
namespace {

constexpr char kArrayName[] = "SendButtons";

}  // namespace

SendButtonSet LoadSendButtons(QSettings& settings) {
  SendButtonSet buttons;
  // A longer stored array is cut to the row's size; with a shorter or absent one the remaining
  // buttons keep their empty defaults.
  const int count = std::min(settings.beginReadArray(QLatin1String(kArrayName)), kSendButtonCount);
  for (int i = 0; i < count; ++i) {
    settings.setArrayIndex(i);
    SendButtonDefinition& button = buttons[static_cast<std::size_t>(i)];
    button.label = settings.value(QStringLiteral("Label")).toString();
    button.data = settings.value(QStringLiteral("Data")).toString();
    button.hex = settings.value(QStringLiteral("Hex"), false).toBool();
    // A negative period, or one that does not read as a number, becomes 0, a single send for each
    // press.
    button.repeatMs = std::max(0, settings.value(QStringLiteral("RepeatMs"), 0).toInt());
  }
  settings.endArray();
  return buttons;
}

// Nothing is kept while no button is defined, so that the settings of a user
// who never defined one stay as they were.
void SaveSendButtons(QSettings& settings, const SendButtonSet& buttons) {
  // The whole array goes first, so nothing from an earlier save remains when no button is defined.
  settings.remove(QLatin1String(kArrayName));
  if (std::none_of(buttons.begin(), buttons.end(), [](const auto& button) { return button.IsDefined(); })) return;
  settings.beginWriteArray(QLatin1String(kArrayName), kSendButtonCount);
  // Undefined buttons are written too, so each definition keeps its index and with it its
  // Ctrl+number key.
  for (int i = 0; i < kSendButtonCount; ++i) {
    const SendButtonDefinition& button = buttons[static_cast<std::size_t>(i)];
    settings.setArrayIndex(i);
    settings.setValue(QStringLiteral("Label"), button.label);
    settings.setValue(QStringLiteral("Data"), button.data);
    settings.setValue(QStringLiteral("Hex"), button.hex);
    settings.setValue(QStringLiteral("RepeatMs"), button.repeatMs);
  }
  settings.endArray();
}

CSendButtonRow::CSendButtonRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SendButtons"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < kSendButtonCount; ++i) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("SendButton%1").arg(i + 1));
    button->setAutoDefault(false);
    buttons_[static_cast<std::size_t>(i)] = button;
    row->addWidget(button);
    // clicked comes from a press or click(), not from setChecked, so StopRepeating does not lead
    // back into OnPressed.
    connect(button, &QPushButton::clicked, this, [this, i] { OnPressed(i); });
    // The digit key codes are consecutive: i = 2 gives Key_3, hence Ctrl+3 for the third button.
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
    key->setContext(Qt::WindowShortcut);
    // click() toggles a checkable button just as the mouse does, so the shortcut can also end a
    // repeat; a hidden button ignores its key.
    connect(key, &QShortcut::activated, button, [button] {
      if (button->isVisible()) button->click();
    });
    QTimer& timer = timers_[static_cast<std::size_t>(i)];
    // Bypasses OnPressed, since a timeout does not change the checked state.
    connect(&timer, &QTimer::timeout, this, [this, i] { Q_EMIT SendRequested(i); });
  }
  row->addStretch(1);
  // With an empty set every button and the row itself start hidden.
  SetDefinitions({});
}

void CSendButtonRow::SetDefinitions(const SendButtonSet& buttons) {
  definitions_ = buttons;
  bool any = false;
  for (int i = 0; i < kSendButtonCount; ++i) {
    const SendButtonDefinition& definition = definitions_[static_cast<std::size_t>(i)];
    QPushButton* button = Button(i);
    // Comes before setCheckable, while a pressed button can still be released by setChecked; it
    // also ends a timer running with the old period.
    StopRepeating(i);
    button->setText(definition.label);
    button->setCheckable(definition.repeatMs > 0);
    button->setToolTip(
        QStringLiteral("%1%2 (Ctrl+%3)")
            .arg(definition.hex ? QStringLiteral("16 進数: ") : QString(), definition.data)
            .arg(i + 1) +
        (definition.repeatMs > 0 ? QStringLiteral("\n%1 ms ごとに送信").arg(definition.repeatMs) : QString()));
    button->setAccessibleDescription(button->toolTip());
    button->setVisible(definition.IsDefined());
    any = any || definition.IsDefined();
  }
  setVisible(any);
}

void CSendButtonRow::StopRepeating(int index) {
  timers_[static_cast<std::size_t>(index)].stop();
  QPushButton* button = Button(index);
  if (button->isChecked()) button->setChecked(false);
}

// A periodic button sends at once when pressed, then every period until
// released.
void CSendButtonRow::OnPressed(int index) {
  const SendButtonDefinition& definition = definitions_[static_cast<std::size_t>(index)];
  QTimer& timer = timers_[static_cast<std::size_t>(index)];
  // The click has already toggled the button, so unchecked here means this press released it.
  if (definition.repeatMs > 0 && !Button(index)->isChecked()) {
    timer.stop();
    return;
  }
  // Started before the signal, so that a directly connected handler calling StopRepeating stops
  // this timer. With 500 ms the sends come at about 0, 500 and 1000 ms.
  if (definition.repeatMs > 0) timer.start(definition.repeatMs);
  Q_EMIT SendRequested(index);
}

}  // namespace trelvani
