// The runner's optional output files (--mon, --cod, --err), in the
// saved-pane format.
#pragma once

#include <string>
#include <vector>

namespace trelvani {

// SaveTextLines when `path` is not empty; a failure is told on stderr.
// True when nothing failed.
bool SaveTextLinesIfAsked(const std::string& path, const std::vector<std::string>& lines);

}  // namespace trelvani
