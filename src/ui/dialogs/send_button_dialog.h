// The send buttons' dialog (設定 → 送信ボタン): for each of the eight
// buttons its label, what it sends, whether that is bytes in hexadecimal,
// and its period in milliseconds (0: none). OK refuses hexadecimal that is
// not, saying which button and what; Cancel changes nothing.
//
// Threads: the user-interface thread.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "ui/console/send_buttons.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace trelvani {

class CSendButtonDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLongestPeriodMs = 3600000;

  CSendButtonDialog(QWidget* parent, const SendButtonSet& buttons);
  // The buttons as the user left them; nothing when cancelled.
  static std::optional<SendButtonSet> Run(QWidget* parent, const SendButtonSet& buttons);
  SendButtonSet Buttons() const;

  struct Row {
    QLineEdit* label;
    QLineEdit* data;
    QCheckBox* hex;
    QSpinBox* repeatMs;
  };
  std::array<Row, kSendButtonCount> m_rows{};

  void accept() override;
};

}  // namespace trelvani
