/*
 * Acts on status texts only, printing and keeping each in order of arrival; other notices are
 * ignored.
 */
#include "cli/console_window.h"

#include <cstdio>

namespace trelvani {

void ConsoleWindow::HandleNotice(const Notice& notice) {
  if (const auto* status = std::get_if<StatusText>(&notice)) {
    statusTexts_.push_back(status->text);
    std::fprintf(stderr, "%s\n", status->text.c_str());
  }
}

}  // namespace trelvani
