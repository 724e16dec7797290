#include "cli/console_window.h"

#include <cstdio>

namespace trelvani {

LResult ConsoleWindow::HandleMessage(unsigned message, WParam, LParam lParam) {
  if (message == WM_APP_STATUS_TEXT) {
    const char* text = reinterpret_cast<const char*>(lParam);
    statusTexts_.emplace_back(text);
    std::fprintf(stderr, "%s\n", text);
  }
  return 0;
}

}  // namespace trelvani
