// The log file writer's behaviour that Windows shows in its own way: share
// modes instead of locks, and its own error texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "recording/logging_file_fixture.h"

namespace trelvani {

// Windows drops dots at the end of a file name, so "0001." is stored as "0001". A name of nothing
// but dots gives an empty string, since npos + 1 wraps to 0.
std::string testing::StoredName(const std::string& name) {
  return name.substr(0, name.find_last_not_of('.') + 1);
}

namespace {

using testing::LoggingFileTest;
using testing::TempFolder;
using testing::WriteFile;

// Whether another program may open `path` for `access`, sharing everything itself.
bool OthersMayOpen(const std::string& path, DWORD access) {
  // As this open shares everything, a sharing refusal can come only from a handle already open.
  // OPEN_EXISTING keeps the probe from creating the file, so a missing file also counts as
  // refused.
  const HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

TEST_F(LoggingFileTest, TheFileIsOpenToReadersButNotToOtherWritersWhileLogging) {
  ASSERT_EQ(writer_.StartLogging(0), 0);
  EXPECT_TRUE(OthersMayOpen(PathOf(0), GENERIC_READ));
  EXPECT_FALSE(OthersMayOpen(PathOf(0), GENERIC_WRITE));
  writer_.StopLogging();
  // The same open that failed above now succeeds, which ties the refusal to the writer's open
  // file.
  EXPECT_TRUE(OthersMayOpen(PathOf(0), GENERIC_WRITE));
}

TEST_F(LoggingFileTest, NamesUseTheBackslashAsTheSeparator) {
  ASSERT_EQ(writer_.StartLogging(0), 0);
  EXPECT_EQ(writer_.CurrentFileName(), folder_.Path().string() + "\\0000.log");
}

TEST(LoggingFileStartTest, AFailedStartCreatesNothingAndGivesTheSystemsReason) {
  TempFolder folder;
  WriteFile(folder / "plain", "kept");
  // An empty folder name counts as no folder, whereas a plain file in the folder's place fails
  // only at the creation.
  const struct {
    std::string folder;
    CLoggingFile::RESULT result;
  } cases[] = {
      {folder / "missing", CLoggingFile::RESULT_NO_FOLDER},
      {"", CLoggingFile::RESULT_NO_FOLDER},
      {folder / "plain", CLoggingFile::RESULT_CREATE_FAILED},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.folder);
    // A new writer for each case, so a reason left by the case before cannot pass the check.
    CLoggingFile writer;
    writer.SetFolder(test.folder);
    EXPECT_EQ(writer.StartLogging(0), test.result);
    EXPECT_FALSE(writer.IsLogging());
    EXPECT_FALSE(writer.LastFailure().reason.empty()) << "the system's text";
  }
  EXPECT_EQ(testing::ReadFile(folder / "plain"), "kept");
}

}  // namespace
}  // namespace trelvani
