/*
 * Wraps Qt's file dialogs and message boxes in plain functions. The file choosers set up a
 * QFileDialog, converting the filter string with NameFiltersFrom where they take one, and share
 * RunFileDialog to turn its result into a path or nothing. The failure boxes differ in whether the
 * caller waits for them.
 */
#include "ui/dialogs/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "ui/desktop/program_icon.h"

namespace trelvani {
namespace {

constexpr char kScriptFilter[] = "Script Files (*.scr; *.txt)|*.scr;*.txt|全てのファイル (*.*)|*.*|";

// Turns patterns separated by ";" into Qt's space-separated form, trimming each and dropping empty
// ones: "*.scr;*.txt" becomes "*.scr *.txt".
QString PatternsFrom(const QString& patterns) {
  QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString& pattern : list) {
    pattern = pattern.trimmed();
    if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
  }
  return list.join(QLatin1Char(' '));
}

std::optional<QString> RunFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

void ShowReason(QMessageBox& box, const QString& reason) {
  if (!reason.isEmpty()) box.setInformativeText(reason);
}

}  // namespace

// Splits at "|" and joins the parts in pairs. The closing "|" leaves an empty last part, which i +
// 1 < parts.size() passes over: kScriptFilter gives five parts and two filters, "Script Files
// (*.scr *.txt)" and "全てのファイル (*)".
QStringList NameFiltersFrom(const char* filter) {
  const QStringList parts = QString::fromUtf8(filter).split(QLatin1Char('|'));
  // Matches a bracketed pattern list at the end of a description. It is removed because the
  // converted patterns are appended in brackets, and would otherwise appear twice.
  static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\)$"));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    description.remove(shownPatterns);
    filters.append(description + QStringLiteral(" (") + PatternsFrom(parts[i + 1]) + QLatin1Char(')'));
  }
  return filters;
}

std::optional<QString> ChooseSaveFile(QWidget* parent, const QString& defaultName, const QString& defaultSuffix,
                                      const char* filter) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(NameFiltersFrom(filter));
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.selectFile(defaultName);
  return RunFileDialog(dialog);
}

std::optional<QString> ChooseOpenFile(QWidget* parent, const char* filter) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(NameFiltersFrom(filter));
  return RunFileDialog(dialog);
}

std::optional<QString> ChooseScriptFile(QWidget* parent) {
  return ChooseOpenFile(parent, kScriptFilter);
}

std::optional<QString> ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog dialog(parent, title, start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  return RunFileDialog(dialog);
}

void ShowFailure(QWidget* parent, const QString& text, const QString& reason) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok, parent);
  ShowReason(box, reason);
  box.exec();
}

// The box is on the heap because it outlives this call, and WA_DeleteOnClose frees it once the
// user closes it.
void ShowFailureWithoutWaiting(QWidget* parent, const QString& text, const QString& reason) {
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok, parent);
  ShowReason(*box, reason);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

}  // namespace trelvani
