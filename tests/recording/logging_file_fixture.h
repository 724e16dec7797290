// The log file writer on a fresh temporary folder, with helpers to make the
// files other programs left there and to look at what the folder holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "recording/logging_file.h"
#include "support/temp_folder.h"

namespace trelvani::testing {

// The name a file created as `name` has in its folder: Windows drops the dots
// that end a name. One definition per platform.
std::string StoredName(const std::string& name);

inline std::string Numbered(int number, const std::string& extension = "log") {
  char name[16];
  std::snprintf(name, sizeof name, "%04d.", number);
  return name + extension;
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class LoggingFileTest : public ::testing::Test {
 protected:
  void SetUp() override { writer_.SetFolder(folder_.Path().string()); }

  std::string PathOf(int number, const std::string& extension = "log") const {
    return folder_ / Numbered(number, extension);
  }

  // Files another program left in the folder, each holding its own name.
  void MakeExisting(const std::vector<int>& numbers) {
    for (int number : numbers) WriteFile(PathOf(number), "old " + Numbered(number));
  }

  void ExpectUntouched(const std::vector<int>& numbers) {
    for (int number : numbers) EXPECT_EQ(ReadFile(PathOf(number)), "old " + Numbered(number)) << number;
  }

  std::set<std::string> FolderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  TempFolder folder_;
  CLoggingFile writer_;
};

}  // namespace trelvani::testing
