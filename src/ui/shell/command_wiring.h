// The one place where the main window's menus, toolbar, buttons and edits
// meet the handlers: every command with its handler and its enabling rule.
// Each handler looks up the frame and the view when it runs and is guarded
// (missing_object_guard.h). The enabling rules run when a menu is shown.
//
// Threads: the user-interface thread.
#pragma once

namespace trelvani {

class CTrelvaniApp;
class CMainFrame;

// Connects every command of `frame` and its view to its handler.
void WireCommands(CTrelvaniApp& app, CMainFrame& frame);

// Enables each menu command by its rule and shows the recent scripts.
void UpdateCommandUI(CTrelvaniApp& app, CMainFrame& frame);

}  // namespace trelvani
