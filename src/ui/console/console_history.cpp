/*
 * Steps an edit line through earlier entries with one index, position_, which runs from 0 to
 * entries_.size(), the last value standing for the unsent line. The event filter turns arrow keys
 * into Recall, which moves the index, and Show writes the chosen entry into both widgets. Two free
 * functions convert an entry list to and from a pair of settings values.
 */
#include "ui/console/console_history.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QStringList>

namespace trelvani {
namespace {

constexpr char kHistoryKey[] = "Console/History";
constexpr char kHistoryHexKey[] = "Console/HistoryHex";

}  // namespace

CConsoleHistory::CConsoleHistory(QLineEdit& edit, QAbstractButton& hex) : QObject(&edit), edit_(edit), hex_(hex) {
  edit.installEventFilter(this);
  connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { OnTextChanged(text); });
}

void CConsoleHistory::Add(const ConsoleEntry& entry) {
  // Mode counts as well as text, so "41" sent as text and then as hexadecimal gives two entries.
  if (!entry.text.isEmpty() && (entries_.isEmpty() || entries_.constLast() != entry)) entries_.append(entry);
  while (entries_.size() > kMaxEntries) entries_.removeFirst();
  // Reset even when nothing was appended, so the next Up starts from the newest entry.
  position_ = static_cast<int>(entries_.size());
}

void CConsoleHistory::SetEntries(const QList<ConsoleEntry>& entries) {
  entries_.clear();
  for (const ConsoleEntry& entry : entries) Add(entry);
}

void CConsoleHistory::Recall(int step) {
  const int next = position_ + step;
  if (next < 0 || next > entries_.size()) return;
  // The unsent line is saved on leaving it: with 3 entries, Up goes from 3 to 2 and saves, while
  // Down at 3 asks for 4 and has already returned.
  if (position_ == entries_.size()) typed_ = {edit_.text(), hex_.isChecked()};
  position_ = next;
  Show(position_ == entries_.size() ? typed_ : entries_[position_]);
}

void CConsoleHistory::Show(const ConsoleEntry& entry) {
  // setText emits textChanged before it returns; the flag keeps OnTextChanged from taking that for
  // the user's edit.
  recalling_ = true;
  hex_.setChecked(entry.hex);
  edit_.setText(entry.text);
  recalling_ = false;
}

// An emptied console (deleted, or Clear) is a fresh start: Up recalls the newest entry.
void CConsoleHistory::OnTextChanged(const QString& text) {
  if (!recalling_ && text.isEmpty()) position_ = static_cast<int>(entries_.size());
}

bool CConsoleHistory::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &edit_ || event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
  Recall(key == Qt::Key_Up ? -1 : 1);
  return true;
}

QList<ConsoleEntry> LoadConsoleHistory(const QSettings& settings) {
  const QStringList texts = settings.value(QLatin1String(kHistoryKey)).toStringList();
  QList<ConsoleEntry> entries;
  for (const QString& text : texts) entries.append({text, false});
  for (const QVariant& position : settings.value(QLatin1String(kHistoryHexKey)).toList()) {
    bool number = false;
    const int index = position.toInt(&number);
    // A position that is no number or lies outside the texts is skipped.
    if (number && index >= 0 && index < entries.size()) entries[index].hex = true;
  }
  return entries;
}

void SaveConsoleHistory(QSettings& settings, const QList<ConsoleEntry>& entries) {
  if (entries.isEmpty()) return;  // the history kept from before stays
  QStringList texts;
  QVariantList hex;
  for (const ConsoleEntry& entry : entries) {
    // The size before the append is this entry's own index.
    if (entry.hex) hex.append(static_cast<int>(texts.size()));
    texts.append(entry.text);
  }
  settings.setValue(QLatin1String(kHistoryKey), texts);
  if (hex.isEmpty()) {
    // Old positions left here would mark the new texts as hexadecimal on the next load.
    settings.remove(QLatin1String(kHistoryHexKey));
  } else {
    settings.setValue(QLatin1String(kHistoryHexKey), hex);
  }
}

}  // namespace trelvani
