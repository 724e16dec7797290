/*
 * Separate catch clauses are needed because the application and the view each have their own
 * RESULT type; whatever the handler did before the throw stays done.
 */
#include "ui/shell/missing_object_guard.h"

#include <QtGlobal>

#include "ui/form/trelvani_view.h"
#include "ui/shell/trelvani_app.h"

namespace trelvani {

bool RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (CTrelvaniApp::RESULT result) {
    qWarning("a handler found no main window or view (%d); it was skipped", static_cast<int>(result));
  } catch (CTrelvaniView::RESULT result) {
    qWarning("a handler found no log monitor (%d); it was skipped", static_cast<int>(result));
  }
  return false;
}

}  // namespace trelvani
