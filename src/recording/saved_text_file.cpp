#include "recording/saved_text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/open_file.h"

namespace trelvani {
namespace {

bool WriteLine(std::FILE* file, const std::string& line) {
  return std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fwrite("\r\n", 1, 2, file) == 2;
}

}  // namespace

SaveResult SaveTextLines(const std::string& path, const std::vector<std::string>& lines, std::string& error) {
  std::FILE* file = OpenFile(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return SaveResult::kCreateFailed;
  }
  bool written = true;
  for (std::size_t i = 0; written && i < lines.size(); ++i) written = WriteLine(file, lines[i]);
  int reason = written ? 0 : errno;
  // Buffered lines reach the file only when it is closed: a full disk may show only then.
  if (std::fclose(file) != 0 && written) {
    written = false;
    reason = errno;
  }
  if (written) return SaveResult::kOk;
  error = std::strerror(reason);
  return SaveResult::kWriteFailed;
}

}  // namespace trelvani
