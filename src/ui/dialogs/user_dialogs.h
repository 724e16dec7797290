// The platform's small dialogs as the program uses them: choosing a file to
// save, a script to open or a folder, and telling the user about a failure.
// Each returns what the user chose, by value.
//
// Threads: the user-interface thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace trelvani {

// The file types of a filter written as "description|patterns|...|" (pairs,
// each part ended by "|", patterns separated by ";") as Qt's name filters.
// "*.*" means every file, as on Windows, so it becomes "*".
QStringList NameFiltersFrom(const char* filter);

// The save dialog: proposes `defaultName` (no folder) and asks before an
// existing file is replaced; the path chosen, or nothing when cancelled.
std::optional<QString> ChooseSaveFile(QWidget* parent, const QString& defaultName, const QString& defaultSuffix,
                                      const char* filter);

// The open dialog for an existing file of the types of `filter`.
std::optional<QString> ChooseOpenFile(QWidget* parent, const char* filter);

// The open dialog for scripts (*.scr, *.txt, or every file).
std::optional<QString> ChooseScriptFile(QWidget* parent);

// The folder chooser titled `title`, starting at `start`.
std::optional<QString> ChooseFolder(QWidget* parent, const QString& title, const QString& start);

// A warning the user must close before the program goes on: `text`, and
// under it the system's `reason` (when not empty).
void ShowFailure(QWidget* parent, const QString& text, const QString& reason);

// The same without stopping the program: it goes on while the box is shown.
void ShowFailureWithoutWaiting(QWidget* parent, const QString& text, const QString& reason);

}  // namespace trelvani
