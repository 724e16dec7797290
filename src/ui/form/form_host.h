// IFFormHost: what the form's view and document ask of the program they
// show: its core, the status texts, the console's options, logging, the
// running script, and the window to refresh and to put message boxes over.
// The application implements it, so the form knows nothing above itself.
//
// An operation that needs the main window, its view, the port or the worker
// and finds it missing raises RESULT_MISSING_OBJECT; the handler that Qt
// called catches it (missing_object_guard.h).
//
// Threads: the user-interface thread.
#pragma once

#include <QString>
#include <string>

#include "setup/trelvani_core.h"
#include "ui/console/console_text.h"
#include "ui/form/status_text_list.h"

class QWidget;

namespace trelvani {

class IFFormHost {
 public:
  enum RESULT { RESULT_MISSING_OBJECT = -2 };

  virtual ~IFFormHost() = default;

  // The core's parts; each raises RESULT_MISSING_OBJECT once the program has
  // ended.
  virtual TrelvaniCore& Core() = 0;
  CCommunication& GetCommunication() { return Core().GetCommunication(); }
  CLoggerManager& GetLoggerManager() { return Core().GetLoggerManager(); }
  CLoggingFile& LoggingFile() { return Core().LoggingFile(); }

  // The status texts, the newest StatusTextList::kMaxTexts of them.
  virtual const StatusTextList& GetStatusTexts() const = 0;
  // Appends a copy of `text` and refreshes UPDATE_STATUS. Returns 0.
  virtual int AddStatusText(const char* text) = 0;
  // Empties the list and refreshes UPDATE_STATUS. Returns 0, or -1 when
  // there is no main window to refresh.
  virtual int ClearStatusTexts() = 0;
  // Writes the status texts to `path` in the saved-pane format. False with
  // the system's reason in `error` when the file cannot be written.
  virtual bool SaveStatusTexts(const QString& path, QString& error) const = 0;

  // The console's options.
  virtual const ConsoleOptions& Console() const = 0;
  // Starts logging from number 0. When no file can be opened, a status text
  // says why and false is returned.
  virtual bool StartLogging() = 0;
  // Before the script is replaced: stops the engine when it runs, and then
  // returns the status text that says so; otherwise an empty text.
  virtual std::string StopRunningScript() = 0;

  // Brings the controls of `group` (UPDATE_*) up to date all over the main
  // window: the view's, and the status bar's; raises RESULT_MISSING_OBJECT
  // when the window is closed.
  virtual void UpdateWindow(int group) = 0;
  // The main window, as the parent of a message box, while it is open.
  virtual QWidget* DialogParent() const = 0;

 protected:
  IFFormHost() = default;
  IFFormHost(const IFFormHost&) = default;
  IFFormHost& operator=(const IFFormHost&) = default;
};

}  // namespace trelvani
