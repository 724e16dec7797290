/*
 * Steps an edit line through earlier texts by moving position_ between 0 and entries_.size().
 * Arrow keys reach Recall through the event filter, and Add puts the index back at the end.
 */
#include "ui/console_history.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace trelvani {

CConsoleHistory::CConsoleHistory(QLineEdit& edit) : QObject(&edit), edit_(edit) {
  edit.installEventFilter(this);
}

void CConsoleHistory::Add(const QString& text) {
  if (!text.isEmpty() && (entries_.isEmpty() || entries_.constLast() != text)) entries_.append(text);
  while (entries_.size() > kMaxEntries) entries_.removeFirst();
  position_ = static_cast<int>(entries_.size());
}

void CConsoleHistory::SetEntries(const QStringList& entries) {
  entries_.clear();
  for (const QString& entry : entries) Add(entry);
}

void CConsoleHistory::Recall(int step) {
  const int next = position_ + step;
  if (next < 0 || next > entries_.size()) return;
  // Saved when leaving the unsent line, so that Down past the newest entry can restore it; moves
  // between entries leave typed_ alone.
  if (position_ == entries_.size()) typed_ = edit_.text();
  position_ = next;
  edit_.setText(position_ == entries_.size() ? typed_ : entries_[position_]);
}

bool CConsoleHistory::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &edit_ || event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
  Recall(key == Qt::Key_Up ? -1 : 1);
  // Consumes the key, so the edit itself does not handle it.
  return true;
}

}  // namespace trelvani
