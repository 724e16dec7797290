// The console's history: the texts sent last, newest last, recalled into the
// console with Up (older) and Down (newer, and past the newest the text that
// was being typed). A text sent twice in a row is kept once; the oldest go
// beyond kMaxEntries.
//
// Threads: the user-interface thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLineEdit;

namespace trelvani {

class CConsoleHistory : public QObject {
 public:
  static constexpr int kMaxEntries = 50;

  // Watches `edit`'s keys (the edit owns the history).
  explicit CConsoleHistory(QLineEdit& edit);

  void Add(const QString& text);
  const QStringList& Entries() const { return entries_; }
  // The entries as the settings kept them, the newest kMaxEntries of them.
  void SetEntries(const QStringList& entries);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Recall(int step);

  QLineEdit& edit_;
  QStringList entries_;
  int position_ = 0;  // entries_.size(): the text being typed
  QString typed_;
};

}  // namespace trelvani
