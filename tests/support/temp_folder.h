// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends, and small helpers to read and make files in it.
// Only the standard library: the same on every platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace trelvani::testing {

class TempFolder {
 public:
  // `prefix` starts the folder's name, so that a folder left by a crash tells
  // which tests made it.
  explicit TempFolder(std::string_view prefix = "trelvani-test") : path_(CreateUnique(prefix)) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  // A name nobody has taken: creating the folder fails when it exists, so two
  // tests running at once never share one.
  static std::filesystem::path CreateUnique(std::string_view prefix) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    std::random_device entropy;
    std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) | entropy());
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
      std::filesystem::path candidate = parent / (std::string(prefix) + "-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, error)) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
        return candidate;
      }
    }
    ADD_FAILURE() << "no temporary folder could be created: " << error.message();
    return {};
  }

  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size of the file at `path`, 0 while it does not exist. Unlike
// ReadFile(...).size(), it stays cheap on a file another program keeps
// growing: reading one through to its end may never end.
inline std::uintmax_t FileSize(const std::string& path) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path, missing);
  return missing ? 0 : size;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace trelvani::testing
