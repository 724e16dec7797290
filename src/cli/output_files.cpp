/*
 * Saves lines to an optional file: an empty path counts as success, and a failed save goes to
 * `report` as one message.
 */
#include "cli/output_files.h"

#include "recording/saved_text_file.h"

namespace trelvani {

bool SaveTextLinesIfAsked(const std::string& path, const std::vector<std::string>& lines,
                          const ProblemReporter& report) {
  if (path.empty()) return true;
  std::string error;
  if (SaveTextLines(path, lines, error) == SaveResult::kOk) return true;
  report("cannot write " + path + ": " + error);
  return false;
}

}  // namespace trelvani
