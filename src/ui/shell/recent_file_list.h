// The recent-file list: the last scripts opened, newest first, at most
// kRecentFileCount, kept in the settings as "Recent File List/File1" onwards.
//
// Threads: the user-interface thread.
#pragma once

#include <QString>
#include <QStringList>

namespace trelvani {

class CRecentFileList {
 public:
  // Reads the list from the settings; empty entries are skipped.
  void Load();
  // Writes File1 to FileN for the N entries and removes the others.
  void Save() const;

  // Puts `path` at the top; an entry of the same path moves up, the oldest
  // falls off past the limit.
  void Add(const QString& path);
  // Removes entry `index` (0 is the newest); ignores an index out of range.
  void Remove(int index);

  const QStringList& Paths() const { return paths_; }

 private:
  QStringList paths_;
};

}  // namespace trelvani
