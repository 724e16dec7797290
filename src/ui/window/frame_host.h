// IFFrameHost: what the main window asks of the program besides what its
// form does (form_host.h): to take the port's notices and the clicks on the
// lamps of the status bar's fields, to open a script dropped on the window,
// and the recent scripts for the File menu. The application implements it,
// so the window knows nothing above itself.
//
// Threads: the user-interface thread.
#pragma once

#include <QString>

#include "channel/notices.h"
#include "ui/form/form_host.h"
#include "ui/window/recent_file_list.h"

namespace trelvani {

class IFFrameHost : public IFFormHost {
 public:
  // The port's notices, for what the status bar shows of the port
  // (port_status_fields.h).
  virtual void NoteCtsLevel(bool on) = 0;
  virtual void NoteModemLines(const ModemLinesChanged& lines) = 0;
  virtual void NoteOutputLine(const OutputLineDriven& driven) = 0;
  virtual void NotePortState(const PortStateChanged& changed) = 0;
  virtual void NoteLineSettingsApplied(const LineSettingsApplied& applied) = 0;
  // A click on the RTS or the DTR lamp: switches that line.
  virtual void OnPortRts() = 0;
  virtual void OnPortDtr() = 0;

  // Opens the script at `path` as the document. False when it could not be
  // opened (the user has been told).
  virtual bool OpenDocumentFile(const QString& path) = 0;
  // The recent scripts, newest first.
  virtual const CRecentFileList& RecentFiles() const = 0;
};

}  // namespace trelvani
