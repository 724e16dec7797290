/*
 * Checks a script path with std::filesystem and then with a trial open for reading, and returns
 * the text of the first check that fails, or an empty string.
 */
#include "cli/script_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/open_file.h"
#include "platform/utf8_path.h"

namespace trelvani {

std::string ScriptFileProblem(const std::string& path) {
  const std::filesystem::path name = Utf8Path(path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (error) return error.message();
  if (std::filesystem::is_directory(status)) return "is a directory";
  if (!std::filesystem::is_regular_file(status)) return "not a regular file";
  std::FILE* file = OpenFile(path.c_str(), "rb");
  // errno is read at once, before another library call can change it.
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  return "";
}

}  // namespace trelvani
