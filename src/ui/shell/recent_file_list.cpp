/*
 * Holds the recent paths in memory; Add and Remove change only that list, and nothing reaches the
 * settings until Save runs.
 */
#include "ui/shell/recent_file_list.h"

#include <QSettings>

#include "ui/desktop/settings_names.h"
#include "ui/form/command_ids.h"

namespace trelvani {
namespace {

constexpr char kSection[] = "Recent File List";

QString EntryName(int number) {
  return QStringLiteral("File%1").arg(number);
}

}  // namespace

void CRecentFileList::Load() {
  QSettings settings = OpenSettings();
  settings.beginGroup(QLatin1String(kSection));
  paths_.clear();
  for (int number = 1; number <= kRecentFileCount; ++number) {
    const QString path = settings.value(EntryName(number)).toString();
    // Skipping a gap closes the list up: with File2 missing, File3 lands at index 1.
    if (!path.isEmpty()) paths_.append(path);
  }
}

void CRecentFileList::Save() const {
  QSettings settings = OpenSettings();
  settings.beginGroup(QLatin1String(kSection));
  for (int number = 1; number <= kRecentFileCount; ++number) {
    if (number <= paths_.size()) {
      settings.setValue(EntryName(number), paths_[number - 1]);
    } else {
      // Entries left from a longer list would come back at the next Load.
      settings.remove(EntryName(number));
    }
  }
}

void CRecentFileList::Add(const QString& path) {
  // Compares the exact string, so two spellings of one file would both stay listed.
  paths_.removeAll(path);
  paths_.prepend(path);
  while (paths_.size() > kRecentFileCount) paths_.removeLast();
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < paths_.size()) paths_.removeAt(index);
}

}  // namespace trelvani
