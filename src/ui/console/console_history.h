// The console's history: the texts sent last, newest last, each with the
// mode it was sent in (text, or hexadecimal bytes), recalled into the
// console with Up (older) and Down (newer, and past the newest the text that
// was being typed); recalling an entry sets the HEX toggle to its mode, so
// Enter sends it as it was sent before. Up on an empty console starts from
// the newest entry again. An entry sent twice in a row is kept once; the
// oldest go beyond kMaxEntries.
//
// Threads: the user-interface thread.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QSettings;

namespace trelvani {

struct ConsoleEntry {
  QString text;
  bool hex = false;  // the text is hexadecimal bytes
  bool operator==(const ConsoleEntry&) const = default;
};

class CConsoleHistory : public QObject {
 public:
  static constexpr int kMaxEntries = 50;

  // Watches `edit`'s keys and text and sets `hex`, the console's HEX toggle,
  // on recall (the edit owns the history).
  CConsoleHistory(QLineEdit& edit, QAbstractButton& hex);

  void Add(const ConsoleEntry& entry);
  const QList<ConsoleEntry>& Entries() const { return entries_; }
  // The entries as the settings kept them, the newest kMaxEntries of them.
  void SetEntries(const QList<ConsoleEntry>& entries);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Recall(int step);
  void Show(const ConsoleEntry& entry);
  void OnTextChanged(const QString& text);

  QLineEdit& edit_;
  QAbstractButton& hex_;
  QList<ConsoleEntry> entries_;
  int position_ = 0;  // entries_.size(): the text being typed
  ConsoleEntry typed_;
  bool recalling_ = false;  // the history itself changes the edit's text
};

// The history in the settings: the texts under "Console/History" as before
// the mode was kept, and the positions of the hexadecimal ones under
// "Console/HistoryHex" (absent while there are none).
QList<ConsoleEntry> LoadConsoleHistory(const QSettings& settings);
void SaveConsoleHistory(QSettings& settings, const QList<ConsoleEntry>& entries);

}  // namespace trelvani
