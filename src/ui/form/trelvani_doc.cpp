/*
 * Replaces the loaded script and tells the views. New and Open share one order: the engine is
 * stopped and the status texts cleared, then the core changes the listing, and the views are
 * refreshed last, because they read the listing during the refresh. Open leaves the path to
 * SetPathName.
 */
#include "ui/form/trelvani_doc.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "recording/saved_text_file.h"
#include "ui/desktop/core_paths.h"
#include "ui/dialogs/user_dialogs.h"
#include "ui/form/update_view.h"

namespace trelvani {

bool SaveTextLines(const QString& path, const std::vector<std::string>& lines, QString& error) {
  std::string reason;
  if (SaveTextLines(CorePath(path), lines, reason) == SaveResult::kOk) return true;
  error = QString::fromLocal8Bit(reason);
  return false;
}

// Compares addresses; a view that was never added leaves the list as it is.
void CTrelvaniDoc::RemoveView(IFUpdateView& view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), &view), m_views.end());
}

void CTrelvaniDoc::SetPathName(const QString& path) {
  m_pathName = path;
  m_title = QFileInfo(path).fileName();
}

void CTrelvaniDoc::UpdateAllViews(int hint) {
  for (IFUpdateView* view : m_views) view->UpdateView(hint);
}

// The engine must not run the script while it is replaced; the note that it
// was stopped is the first text of the new Status pane.
void CTrelvaniDoc::ClearStatusTextsAfterStop() {
  const std::string stopped = m_app.StopRunningScript();
  m_app.ClearStatusTexts();
  if (!stopped.empty()) m_app.AddStatusText(stopped.c_str());
}

bool CTrelvaniDoc::OnNewDocument() {
  m_pathName.clear();
  ClearStatusTextsAfterStop();
  m_app.Core().ClearScript(m_codeListing);
  m_bNoScript = true;
  UpdateAllViews(UPDATE_SCRIPT_CLEARED);
  return true;
}

bool CTrelvaniDoc::OnOpenDocument(const QString& path) {
  QFile file(path);
  // Opened only to learn whether it can be read, before the running script or the old texts are
  // touched.
  if (!file.open(QIODevice::ReadOnly)) {
    ShowFailure(m_app.DialogParent(), QStringLiteral("スクリプトを開けない[%1]").arg(path), file.errorString());
    return false;
  }
  file.close();
  ClearStatusTextsAfterStop();
  m_scriptName = QFileInfo(path).completeBaseName();
  // Read after the stop note and before compiling: if the note got number 10, this is 11, the
  // number of the first compile message.
  m_firstCompileMessage = m_app.GetStatusTexts().Added();
  m_app.Core().OpenScript(CorePath(path), m_codeListing);
  m_bNoScript = false;
  UpdateAllViews(UPDATE_SCRIPT_OPENED);
  return true;
}

bool CTrelvaniDoc::SaveCodeListing(const QString& path, QString& error) const {
  return SaveTextLines(path, m_codeListing, error);
}

}  // namespace trelvani
