#include "cli/output_files.h"

#include <cstdio>

#include "recording/saved_text_file.h"

namespace trelvani {

bool SaveTextLinesIfAsked(const std::string& path, const std::vector<std::string>& lines) {
  if (path.empty()) return true;
  std::string error;
  if (SaveTextLines(path, lines, error) == SaveResult::kOk) return true;
  std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
  return false;
}

}  // namespace trelvani
