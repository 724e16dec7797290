// The runner's optional output files (--mon, --cod, --err), in the
// saved-pane format.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trelvani {

// Tells the user one line of trouble.
using ProblemReporter = std::function<void(const std::string&)>;

// SaveTextLines when `path` is not empty; a failure is told through `report`.
// True when nothing failed.
bool SaveTextLinesIfAsked(const std::string& path, const std::vector<std::string>& lines,
                          const ProblemReporter& report);

}  // namespace trelvani
