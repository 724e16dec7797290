// The program's file names are UTF-8 on every platform (as OpenFile takes
// them); std::filesystem reads a plain std::string in the system's code page
// on Windows, so a name goes to it as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>

namespace trelvani {

inline std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace trelvani
