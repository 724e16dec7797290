// The send buttons: a row of up to kSendButtonCount buttons under the
// console, each with a label and what it sends (text in the console's
// encoding and line end, or bytes in hexadecimal), and optionally a period:
// such a button stays pressed and sends every `repeatMs` until pressed
// again. A button without a label or without anything to send is not shown,
// nor the row while no button is. Ctrl+1 to Ctrl+8 press them, and Tab
// reaches them. The row only asks; the view sends what a button stands for
// as the console sends (CTrelvaniView::OnSendButton).
//
// Threads: the user-interface thread.
#pragma once

#include <QSettings>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>

class QPushButton;

namespace trelvani {

inline constexpr int kSendButtonCount = 8;

struct SendButtonDefinition {
  QString label;
  QString data;  // the text, or with `hex` the bytes in hexadecimal
  bool hex = false;
  int repeatMs = 0;  // 0: one send a press

  bool IsDefined() const { return !label.isEmpty() && !data.isEmpty(); }
  bool operator==(const SendButtonDefinition&) const = default;
};

using SendButtonSet = std::array<SendButtonDefinition, kSendButtonCount>;

// The buttons as the settings keep them ("SendButtons", an array), and back.
SendButtonSet LoadSendButtons(QSettings& settings);
void SaveSendButtons(QSettings& settings, const SendButtonSet& buttons);

class CSendButtonRow : public QWidget {
  Q_OBJECT

 public:
  explicit CSendButtonRow(QWidget* parent = nullptr);

  // The buttons to show; any repeating stops.
  void SetDefinitions(const SendButtonSet& buttons);
  const SendButtonSet& Definitions() const { return definitions_; }
  QPushButton* Button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  // True while button `index` repeats its send.
  bool Repeating(int index) const { return timers_[static_cast<std::size_t>(index)].isActive(); }
  // Ends button `index`'s repeating (what it sends could not be sent).
  void StopRepeating(int index);

 Q_SIGNALS:
  // Button `index` was pressed, or its period came round.
  void SendRequested(int index);

 private:
  void OnPressed(int index);

  SendButtonSet definitions_;
  std::array<QPushButton*, kSendButtonCount> buttons_{};
  std::array<QTimer, kSendButtonCount> timers_;
};

}  // namespace trelvani
