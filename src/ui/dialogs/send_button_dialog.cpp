/*
 * Edits a set of send buttons in a grid with one row of widgets per button. The constructor copies
 * the given set into the widgets, m_rows keeps pointers to them, and Buttons() reads them back
 * into a new set. Pressing OK goes through accept(), which checks the hexadecimal rows and keeps
 * the dialog open on a refusal. The caller's set is never changed; Run returns the new one.
 */
#include "ui/dialogs/send_button_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/console/console_text.h"
#include "ui/dialogs/user_dialogs.h"

namespace trelvani {

CSendButtonDialog::CSendButtonDialog(QWidget* parent, const SendButtonSet& buttons) : QDialog(parent) {
  setObjectName(QStringLiteral("SendButtonDialog"));
  setWindowTitle(QStringLiteral("送信ボタン"));
  auto* grid = new QGridLayout;
  const char* headings[] = {"", "名前", "送信する内容", "16 進数", "繰り返し"};
  for (int column = 0; column < static_cast<int>(std::size(headings)); ++column) {
    grid->addWidget(new QLabel(QString::fromUtf8(headings[column])), 0, column);
  }
  // Row 0 of the grid holds the headings, so button i sits in grid row i + 1, which is also the
  // number the user sees.
  for (int i = 0; i < kSendButtonCount; ++i) {
    const SendButtonDefinition& button = buttons[static_cast<std::size_t>(i)];
    Row& row = m_rows[static_cast<std::size_t>(i)];
    row.label = new QLineEdit(button.label);
    row.data = new QLineEdit(button.data);
    row.hex = new QCheckBox;
    row.hex->setChecked(button.hex);
    row.repeatMs = new QSpinBox;
    // The range has to come before setValue: a new spin box stops at 99, so a stored period of
    // 5000 would be cut to 99.
    row.repeatMs->setRange(0, kLongestPeriodMs);
    row.repeatMs->setSuffix(QStringLiteral(" ms"));
    // Qt shows this text in place of the minimum, so a period of 0 reads as not repeating.
    row.repeatMs->setSpecialValueText(QStringLiteral("しない"));
    row.repeatMs->setValue(button.repeatMs);
    const QString number = QString::number(i + 1);
    row.label->setAccessibleName(QStringLiteral("ボタン %1 の名前").arg(number));
    row.data->setAccessibleName(QStringLiteral("ボタン %1 の送信する内容").arg(number));
    row.hex->setAccessibleName(QStringLiteral("ボタン %1 は 16 進数").arg(number));
    row.repeatMs->setAccessibleName(QStringLiteral("ボタン %1 の繰り返し間隔").arg(number));
    row.data->setMinimumWidth(row.data->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 30);
    grid->addWidget(new QLabel(number), i + 1, 0);
    grid->addWidget(row.label, i + 1, 1);
    grid->addWidget(row.data, i + 1, 2);
    grid->addWidget(row.hex, i + 1, 3);
    grid->addWidget(row.repeatMs, i + 1, 4);
  }
  auto* answer = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(answer, &QDialogButtonBox::accepted, this, &CSendButtonDialog::accept);
  connect(answer, &QDialogButtonBox::rejected, this, &CSendButtonDialog::reject);
  auto* form = new QVBoxLayout(this);
  form->addLayout(grid);
  form->addWidget(new QLabel(QStringLiteral(
      "テキストはコンソールの文字コードと行末で、16 進数は 0D 0A のように書いたバイトをそのまま送信します。")));
  form->addWidget(answer);
}

// Reads the widgets without checking them; the values go in by position, so their order must
// follow the fields of SendButtonDefinition.
SendButtonSet CSendButtonDialog::Buttons() const {
  SendButtonSet buttons;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const Row& row = m_rows[i];
    buttons[i] = {row.label->text(), row.data->text(), row.hex->isChecked(), row.repeatMs->value()};
  }
  return buttons;
}

// Checks rows from the top and stops at the first refusal, naming it by its visible number
// (m_rows[2] is button 3) and moving the focus to its text. Rows sent as text are not checked, and
// returning without calling the base class leaves the dialog open.
void CSendButtonDialog::accept() {
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    const Row& row = m_rows[i];
    if (!row.hex->isChecked()) continue;
    if (const HexText parsed = ParseHexBytes(row.data->text()); parsed.refused) {
      ShowFailure(this, QStringLiteral("ボタン %1: %2").arg(i + 1).arg(NotHexText(*parsed.refused)), QString());
      row.data->setFocus();
      return;
    }
  }
  QDialog::accept();
}

std::optional<SendButtonSet> CSendButtonDialog::Run(QWidget* parent, const SendButtonSet& buttons) {
  CSendButtonDialog dialog(parent, buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Buttons();
}

}  // namespace trelvani
