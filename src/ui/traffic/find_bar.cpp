/*
 * Collects a search request from a line edit, two check boxes and a target list, and turns
 * buttons, Enter and F3 alike into one signal, FindRequested. A receiver then reads Query and
 * Where for what to look for, and hands its result back through Tell. The bar starts hidden; Open
 * shows it, and the close button and Escape both end in Close.
 */
#include "ui/traffic/find_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace trelvani {

CFindBar::CFindBar(QWidget* parent)
    : QWidget(parent),
      m_edtText(new QLineEdit),
      m_chkHex(new QCheckBox(QStringLiteral("16 進数"))),
      m_chkCase(new QCheckBox(QStringLiteral("大文字と小文字を区別"))),
      m_cmbTarget(new QComboBox),
      m_btnNext(new QPushButton(QStringLiteral("次を検索"))),
      m_btnPrevious(new QPushButton(QStringLiteral("前を検索"))),
      m_lblNote(new QLabel) {
  setObjectName(QStringLiteral("FindBar"));
  m_edtText->setObjectName(QStringLiteral("FindText"));
  m_edtText->setAccessibleName(QStringLiteral("検索する文字列"));
  m_edtText->setPlaceholderText(QStringLiteral("検索する文字列、または 0D 0A のようなバイト列"));
  m_edtText->installEventFilter(this);
  m_cmbTarget->setAccessibleName(QStringLiteral("検索する場所"));
  m_cmbTarget->addItem(QStringLiteral("ログ表示"), static_cast<int>(Target::kMonitor));
  m_cmbTarget->addItem(QStringLiteral("テキスト表示"), static_cast<int>(Target::kText));
  // In a dialog a push button is auto-default unless told otherwise, and could then take an Enter
  // meant for something else.
  m_btnNext->setAutoDefault(false);
  m_btnPrevious->setAutoDefault(false);
  m_btnNext->setToolTip(QStringLiteral("次を検索 (Enter, F3)"));
  m_btnPrevious->setToolTip(QStringLiteral("前を検索 (Shift+Enter, Shift+F3)"));
  auto* close = new QToolButton;
  close->setText(QStringLiteral("×"));
  close->setToolTip(QStringLiteral("検索を閉じる (Esc)"));
  close->setAccessibleName(QStringLiteral("検索を閉じる"));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("検索:")));
  row->addWidget(m_edtText, 1);
  for (QWidget* part :
       std::initializer_list<QWidget*>{m_chkHex, m_chkCase, m_cmbTarget, m_btnPrevious, m_btnNext, m_lblNote, close}) {
    row->addWidget(part);
  }

  connect(m_btnNext, &QPushButton::clicked, this, [this] { Q_EMIT FindRequested(true); });
  connect(m_btnPrevious, &QPushButton::clicked, this, [this] { Q_EMIT FindRequested(false); });
  connect(m_chkHex, &QCheckBox::toggled, m_chkCase, &QCheckBox::setDisabled);  // bytes have no case
  connect(close, &QToolButton::clicked, this, &CFindBar::Close);
  const struct {
    QKeySequence keys;
    bool forward;
  } findKeys[] = {{QKeySequence::FindNext, true}, {QKeySequence::FindPrevious, false}};
  for (const auto& key : findKeys) {
    // Acts while the focus is in the bar or one of its children, so the same keys stay free for
    // the rest of the window.
    auto* shortcut = new QShortcut(key.keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    // Copied into the lambda, which outlives the findKeys array.
    const bool forward = key.forward;
    connect(shortcut, &QShortcut::activated, this, [this, forward] { Q_EMIT FindRequested(forward); });
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &CFindBar::Close);
  hide();
}

// Enter looks for the next match, Shift+Enter for the previous one.
bool CFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_edtText || event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Return is the main key and Enter the keypad's; other keys go on to the line edit.
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  Q_EMIT FindRequested(!key->modifiers().testFlag(Qt::ShiftModifier));
  return true;
}

// Hides first, so a slot run directly by Closed finds the bar hidden already.
void CFindBar::Close() {
  hide();
  Q_EMIT Closed();
}

void CFindBar::Open(Target target) {
  // Looked up by the stored Target value, not by position, so the entries can change order. A
  // target without an entry would give -1 and clear the box, and Where would then read 0, which is
  // kMonitor.
  m_cmbTarget->setCurrentIndex(m_cmbTarget->findData(static_cast<int>(target)));
  show();
  m_edtText->setFocus();
  m_edtText->selectAll();
}

SearchQuery CFindBar::Query() const {
  // The case box keeps its tick while the hexadecimal box disables it, so a byte query can carry
  // either value here; the searches use it for text only.
  return {m_edtText->text(), m_chkHex->isChecked(), m_chkCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive};
}

CFindBar::Target CFindBar::Where() const {
  return static_cast<Target>(m_cmbTarget->currentData().toInt());
}

void CFindBar::Tell(const QString& note) {
  m_lblNote->setText(note);
}

QString CFindBar::Note() const {
  return m_lblNote->text();
}

}  // namespace trelvani
