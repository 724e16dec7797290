// The saved-pane format of *.mon, *.cod and *.err files: one line per item,
// each ended by CR LF, nothing else.
#pragma once

#include <string>
#include <vector>

namespace trelvani {

// Writes the lines to `path`, replacing the file. On failure returns false
// and `error` has the system's reason. Any thread.
bool SaveTextLines(const std::string& path, const std::vector<std::string>& lines, std::string& error);

}  // namespace trelvani
