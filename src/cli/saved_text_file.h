// The saved-pane format of *.mon, *.cod and *.err files: one line per item,
// each ended by CR LF, nothing else.
#pragma once

#include <string>
#include <vector>

namespace trelvani {

// Writes the lines to `path`, replacing the file. On failure returns false
// and `error` says why.
bool SaveTextLines(const std::string& path, const std::vector<std::string>& lines, std::string& error);

// SaveTextLines when `path` is not empty; a failure is told on stderr.
// True when nothing failed.
bool SaveTextLinesIfAsked(const std::string& path, const std::vector<std::string>& lines);

}  // namespace trelvani
