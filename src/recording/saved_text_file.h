// The saved-pane format of *.mon, *.cod and *.err files: one line per item,
// each ended by CR LF, nothing else. The one writer of it: the monitor, the
// desktop program's panes and the runner's output files all save through here.
#pragma once

#include <string>
#include <vector>

namespace trelvani {

// What saving gave.
enum class SaveResult {
  kOk = 0,
  kCreateFailed = -1,  // the file could not be created; nothing written
  kWriteFailed = -2,   // writing failed; the lines before stay in the file
};

// Writes the lines, oldest first, to `path`: a new file or an emptied
// existing one (no lines give an empty file). On failure `error` has the
// system's reason. Any thread.
SaveResult SaveTextLines(const std::string& path, const std::vector<std::string>& lines, std::string& error);

}  // namespace trelvani
