// The document: the script that is loaded. Opening compiles it and keeps
// its code listing; New clears it. The document never writes the script file.
//
// Threads: the user-interface thread.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trelvani {

class CTrelvaniApp;
class IFUpdateView;

class CTrelvaniDoc {
 public:
  explicit CTrelvaniDoc(CTrelvaniApp& app) : m_app(app) {}

  // New: stops a running script (a status text says so), clears the status
  // texts, resets the script's settings (one stop bit), marks "no script",
  // empties the listing and refreshes UPDATE_SCRIPT_CLEARED. The compiled
  // program, the script name and the log file extension stay. Returns true.
  bool OnNewDocument();
  // Open: when the file can be read, stops a running script (a status text
  // says so), clears the status texts, takes the
  // script name, compiles the file (every error a status text), keeps its
  // listing, applies its stop bits, input mask and log extension, and
  // refreshes UPDATE_SCRIPT_OPENED; a script with errors is opened all the
  // same. False when the file cannot be read: the user is told (over the
  // main window) and nothing changes.
  bool OnOpenDocument(const QString& path);
  // Writes the listing to `path` in the saved-pane format. False with the
  // system's reason in `error` when the file cannot be written.
  bool SaveCodeListing(const QString& path, QString& error) const;

  // The views shown the document's changes (the frame's view).
  void AddView(IFUpdateView& view) { m_views.push_back(&view); }
  void RemoveView(IFUpdateView& view);

  // The file of the open script (empty after New) and the title shown.
  const QString& GetPathName() const { return m_pathName; }
  void SetPathName(const QString& path);
  const QString& GetTitle() const { return m_title; }
  void SetTitle(const QString& title) { m_title = title; }
  // The number (StatusTextList::Added) of the first status text the last
  // Open's compilation gave: the status texts from there on are its messages.
  std::uint64_t FirstCompileMessage() const { return m_firstCompileMessage; }

  std::vector<std::string> m_codeListing;  // the listing, one line each
  QString m_scriptName;                    // the last opened script's name without folder and extension
  bool m_bNoScript = false;                // true after New, false once a script is opened

 private:
  void UpdateAllViews(int hint);
  void ClearStatusTextsAfterStop();

  CTrelvaniApp& m_app;
  std::vector<IFUpdateView*> m_views;
  QString m_pathName;
  QString m_title;
  std::uint64_t m_firstCompileMessage = 0;
};

// Writes `lines` to `path`, each followed by CR LF: a new file, or an
// emptied existing one. False with the system's reason in `error`; the lines
// written before a failure stay.
bool SaveTextLines(const QString& path, const std::vector<std::string>& lines, QString& error);

}  // namespace trelvani
