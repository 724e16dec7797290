// The log file writer's behaviour that POSIX systems show in their own way:
// their error texts, permissions, flock and the file size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "recording/logging_file_fixture.h"

namespace trelvani {

std::string testing::StoredName(const std::string& name) {
  return name;
}

namespace {

using testing::Bytes;
using testing::LoggingFileTest;
using testing::Numbered;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

TEST_F(LoggingFileTest, AFolderEndingInASlashStillNamesFilesInThatFolder) {
  writer_.SetFolder(folder_.Path().string() + "/");
  ASSERT_EQ(writer_.StartLogging(0), 0);
  writer_.WriteLogByte('x');
  writer_.StopLogging();
  EXPECT_EQ(writer_.CurrentFileName(), folder_.Path().string() + "//0000.log");
  EXPECT_EQ(ReadFile(PathOf(0)), "x");
}

// Starts that cannot log: the result, and the words the reason must hold.
struct StartFailureCase {
  const char* title;
  std::function<std::string(const TempFolder&)> folder;
  std::string extension;
  int firstNumber;
  int result;
  const char* reason;
};

const StartFailureCase kStartFailureCases[] = {
    {"a missing folder", [](const TempFolder& f) { return f / "missing"; }, "log", 0, CLoggingFile::RESULT_NO_FOLDER,
     "No such file or directory"},
    {"an empty folder text", [](const TempFolder&) { return std::string(); }, "log", 0, CLoggingFile::RESULT_NO_FOLDER,
     "No such file or directory"},
    {"a folder that is a file",
     [](const TempFolder& f) {
       WriteFile(f / "plain", "kept");
       return f / "plain";
     },
     "log", 0, CLoggingFile::RESULT_CREATE_FAILED, "Not a directory"},
    {"a name too long for the file system", [](const TempFolder& f) { return f.Path().string(); },
     std::string(300, 'X'), 0, CLoggingFile::RESULT_CREATE_FAILED, "File name too long"},
    {"a first number of 10000", [](const TempFolder& f) { return f.Path().string(); }, "log", 10000,
     CLoggingFile::RESULT_NO_FREE_NUMBER, "10000"},
};

TEST(LoggingFileStartTest, AFailedStartCreatesNothingAndSaysWhy) {
  for (const StartFailureCase& test : kStartFailureCases) {
    SCOPED_TRACE(test.title);
    TempFolder folder;
    CLoggingFile writer;
    writer.SetFolder(test.folder(folder));
    writer.SetLogFileExtension(test.extension.c_str());

    EXPECT_EQ(writer.StartLogging(test.firstNumber), test.result);
    EXPECT_FALSE(writer.IsLogging());
    EXPECT_NE(writer.LastFailure().reason.find(test.reason), std::string::npos) << writer.LastFailure().reason;
    EXPECT_EQ(writer.WriteLogByte('x'), 0);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) ++entries;
    EXPECT_LE(entries, 1u);  // at most the plain file the case made
  }
}

TEST_F(LoggingFileTest, AFolderWithoutWritePermissionFailsTheStart) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(writer_.StartLogging(0), CLoggingFile::RESULT_CREATE_FAILED);
  EXPECT_EQ(writer_.LastFailure().reason, "Permission denied");
  std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all);
  EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(LoggingFileTest, AFolderDeletedWhileLoggingEndsLoggingAtTheFileChange) {
  writer_.SetFolder(folder_ / "sub");
  std::filesystem::create_directory(writer_.GetFolder());
  ASSERT_EQ(writer_.StartLogging(0), 0);
  std::filesystem::remove_all(writer_.GetFolder());
  EXPECT_EQ(writer_.NextLogFile(), CLoggingFile::RESULT_NO_FOLDER);
  EXPECT_FALSE(writer_.IsLogging());
  EXPECT_EQ(writer_.LastFailure().subject, writer_.GetFolder());
  EXPECT_EQ(writer_.LastFailure().reason, "No such file or directory");

  // What comes from then on counts as lost, until logging starts again.
  const auto bytes = Bytes("lost");
  EXPECT_EQ(writer_.WriteLogBytes(bytes.data(), bytes.size()), CLoggingFile::RESULT_OK);
  EXPECT_EQ(writer_.LostByteCount(), 4u);
  writer_.SetFolder(folder_.Path().string());
  ASSERT_EQ(writer_.StartLogging(0), 0);
  writer_.StopLogging();
  writer_.WriteLogBytes(bytes.data(), bytes.size());
  EXPECT_EQ(writer_.LostByteCount(), 4u) << "logging stopped on purpose loses nothing";
}

TEST_F(LoggingFileTest, TheFileIsLockedWhileLoggingAndFreedAfter) {
  const auto lockedByOther = [this] {
    const int descriptor = ::open(PathOf(0).c_str(), O_RDONLY);
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return locked;
  };
  ASSERT_EQ(writer_.StartLogging(0), 0);
  EXPECT_TRUE(lockedByOther());
  writer_.StopLogging();
  EXPECT_FALSE(lockedByOther());
}

TEST_F(LoggingFileTest, DestroyingTheWriterClosesTheFileComplete) {
  {
    CLoggingFile writer;
    writer.SetFolder(folder_.Path().string());
    ASSERT_EQ(writer.StartLogging(0), 0);
    const auto bytes = Bytes("kept");
    writer.WriteLogBytes(bytes.data(), bytes.size());
  }
  EXPECT_EQ(ReadFile(PathOf(0)), "kept");
  const int descriptor = ::open(PathOf(0).c_str(), O_RDONLY);
  EXPECT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0);
  ::close(descriptor);
}

// Runs `writes` while the process may not grow a file past `limit` bytes:
// writes beyond it fail as they would on a full disk.
void WithFileSizeLimit(rlim_t limit, const std::function<void()>& writes) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = limit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  writes();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
}

TEST_F(LoggingFileTest, AFailingWriteKeepsLoggingCountsTheLossAndIsReportedOncePerRun) {
  ASSERT_EQ(writer_.StartLogging(0), 0);
  const auto first = Bytes("abcd");
  ASSERT_EQ(writer_.WriteLogBytes(first.data(), first.size()), 0);

  int chunkResult = 0;
  int byteResult = 0;
  WithFileSizeLimit(6, [&] {
    const auto chunk = Bytes("efgh");  // "ef" still fits
    chunkResult = writer_.WriteLogBytes(chunk.data(), chunk.size());
    byteResult = writer_.WriteLogByte('i');
  });
  EXPECT_EQ(chunkResult, CLoggingFile::RESULT_WRITE_FAILED);
  EXPECT_EQ(byteResult, 0) << "the same run of failures is reported once";
  EXPECT_TRUE(writer_.IsLogging());
  EXPECT_EQ(writer_.LostByteCount(), 3u);
  EXPECT_EQ(writer_.LastFailure().subject, writer_.CurrentFileName());
  EXPECT_EQ(writer_.LastFailure().reason, "File too large");

  EXPECT_EQ(writer_.WriteLogByte('j'), 0);  // the disk has room again
  WithFileSizeLimit(7, [&] { byteResult = writer_.WriteLogByte('k'); });
  EXPECT_EQ(byteResult, CLoggingFile::RESULT_WRITE_FAILED) << "a new run of failures is reported again";
  EXPECT_EQ(writer_.LostByteCount(), 4u);

  writer_.StopLogging();
  EXPECT_EQ(ReadFile(PathOf(0)), "abcdefj");
}

}  // namespace
}  // namespace trelvani
