// Where Qt calls into the program (a command, a button, the worker's notices,
// a timer), a missing object raised inside (CTrelvaniApp::RESULT,
// CTrelvaniView::RESULT) ends that handler only: it is caught right there, so
// no exception ever crosses Qt's own frames, and the program carries on.
#pragma once

#include <functional>

namespace trelvani {

// Runs `handler`. Returns false when it raised a missing object, which is
// then logged as a warning and dropped; any other exception passes.
bool RunGuarded(const std::function<void()>& handler);

// A slot that runs `handler` guarded.
template <typename Handler>
auto Guarded(Handler handler) {
  return [handler]() { RunGuarded(handler); };
}

}  // namespace trelvani
