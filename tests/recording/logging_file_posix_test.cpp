// The log file writer's behaviour that POSIX systems show in their own way:
// their error texts, permissions, flock and the file size limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "recording/logging_file_fixture.h"

namespace trelvani {

// Names keep their trailing dots here, so the name comes back unchanged. The definition stands
// outside the unnamed namespace because it belongs to the function the fixture header declares.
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
  // The writer puts its own slash after the folder text as given, hence two in the name. POSIX
  // reads repeated slashes inside a path as one, so the file is still the one PathOf names.
  EXPECT_EQ(writer_.CurrentFileName(), folder_.Path().string() + "//0000.log");
  EXPECT_EQ(ReadFile(PathOf(0)), "x");
}

// Starts that cannot log: the result, and the words the reason must hold.
struct StartFailureCase {
  const char* title;
  // A function and not a text, because each case gets its own temporary folder, whose path is
  // known only once the test runs.
  std::function<std::string(const TempFolder&)> folder;
  std::string extension;
  int firstNumber;
  int result;
  const char* reason;
};

// The extension case gives a name of 305 characters, above the 255 that common file systems allow.
// Numbers have four digits, so 10000 is past the last one, 9999. A folder that is a file does
// exist, so it fails only when the log file is created in it, not as a missing folder.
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
    // The call also prepares the case, such as writing the plain file, so it has to come before
    // the start.
    writer.SetFolder(test.folder(folder));
    writer.SetLogFileExtension(test.extension.c_str());

    EXPECT_EQ(writer.StartLogging(test.firstNumber), test.result);
    EXPECT_FALSE(writer.IsLogging());
    EXPECT_NE(writer.LastFailure().reason.find(test.reason), std::string::npos) << writer.LastFailure().reason;
    // A byte offered after a failed start gives no second error; the start has already reported
    // it.
    EXPECT_EQ(writer.WriteLogByte('x'), 0);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) ++entries;
    EXPECT_LE(entries, 1u);  // at most the plain file the case made
  }
}

TEST_F(LoggingFileTest, AFolderWithoutWritePermissionFailsTheStart) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  // Reading and entering stay allowed, but making a new entry needs write permission, so the
  // folder is found and the creation fails.
  std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(writer_.StartLogging(0), CLoggingFile::RESULT_CREATE_FAILED);
  EXPECT_EQ(writer_.LastFailure().reason, "Permission denied");
  // Given back before the folder is listed and cleaned up. The checks above are EXPECT, not
  // ASSERT, since leaving early would skip this line.
  std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all);
  EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(LoggingFileTest, AFolderDeletedWhileLoggingEndsLoggingAtTheFileChange) {
  // The folder may be set before it exists; it has to be there only when logging starts.
  writer_.SetFolder(folder_ / "sub");
  std::filesystem::create_directory(writer_.GetFolder());
  ASSERT_EQ(writer_.StartLogging(0), 0);
  // POSIX lets an open file be removed, so this succeeds while the writer still holds the log.
  std::filesystem::remove_all(writer_.GetFolder());
  // With the folder gone there is no place for a next file, so logging ends. Where only the file
  // was removed, the file change reports that and logging goes on.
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
  // The four are those from before the restart; counting the bytes after the stop as well would
  // give 8.
  EXPECT_EQ(writer_.LostByteCount(), 4u) << "logging stopped on purpose loses nothing";
}

// A log file whose folder, or the file itself, is removed while it is
// logged: where the writer notices, and that nothing written to it counts as
// recorded.
TEST(LoggingFileRemovalTest, ARemovedFileEndsLoggingWithEveryByteInItCountedLost) {
  enum class Removed { kFolder, kFile };
  enum class NoticedAt { kWriteASecondLater, kStop, kFileChange };
  const struct {
    const char* title;
    Removed removed;
    NoticedAt noticedAt;
  } cases[] = {
      {"folder, a write a second later", Removed::kFolder, NoticedAt::kWriteASecondLater},
      {"file, a write a second later", Removed::kFile, NoticedAt::kWriteASecondLater},
      {"folder, stop", Removed::kFolder, NoticedAt::kStop},
      {"file, file change", Removed::kFile, NoticedAt::kFileChange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder parent;
    const std::string folder = parent / "logs";
    std::filesystem::create_directory(folder);
    // The test moves this time by hand, so it need not wait. The writer's clock reads it by
    // reference, so it is declared before the writer and outlives it.
    auto now = std::chrono::steady_clock::time_point{};
    CLoggingFile writer(MakePlatformFileSystem(), [&now] { return now; });
    writer.SetFolder(folder);
    ASSERT_EQ(writer.StartLogging(0), CLoggingFile::RESULT_OK);
    const auto before = Bytes("written");
    ASSERT_EQ(writer.WriteLogBytes(before.data(), before.size()), CLoggingFile::RESULT_OK);
    if (c.removed == Removed::kFolder) {
      std::filesystem::remove_all(folder);
    } else {
      std::filesystem::remove(writer.CurrentFileName());
    }
    // Within the second since the last look the bytes still go in.
    const auto unseen = Bytes("unseen");
    // The open descriptor still takes bytes although the file has lost its name, so the write
    // succeeds and nothing counts as lost yet.
    now += std::chrono::milliseconds(999);
    EXPECT_EQ(writer.WriteLogBytes(unseen.data(), unseen.size()), CLoggingFile::RESULT_OK);
    EXPECT_EQ(writer.LostByteCount(), 0u);

    const auto after = Bytes("after");
    // Now a full second has passed since the start, so the next write looks for the file again.
    now += std::chrono::milliseconds(1);
    switch (c.noticedAt) {
      case NoticedAt::kWriteASecondLater:
        EXPECT_EQ(writer.WriteLogBytes(after.data(), after.size()), CLoggingFile::RESULT_FILE_REMOVED);
        // 7 + 6 + 5 = 18: the bytes accepted earlier count too, because they went with the file.
        EXPECT_EQ(writer.LostByteCount(), before.size() + unseen.size() + after.size());
        // Logging has ended; what comes next is lost too, and told no more.
        EXPECT_FALSE(writer.IsLogging());
        EXPECT_EQ(writer.WriteLogByte('x'), CLoggingFile::RESULT_OK);
        EXPECT_EQ(writer.LostByteCount(), before.size() + unseen.size() + after.size() + 1);
        break;
      case NoticedAt::kStop:
        EXPECT_EQ(writer.StopLogging(), CLoggingFile::RESULT_FILE_REMOVED);
        // Nothing was written after the removal was due to be noticed, so the loss is 7 + 6 = 13.
        // The byte after the stop adds nothing.
        EXPECT_EQ(writer.LostByteCount(), before.size() + unseen.size());
        EXPECT_EQ(writer.WriteLogByte('x'), CLoggingFile::RESULT_OK);
        EXPECT_EQ(writer.LostByteCount(), before.size() + unseen.size()) << "stopped on purpose";
        break;
      case NoticedAt::kFileChange:
        // The folder is still there: logging goes on in the next file.
        EXPECT_EQ(writer.NextLogFile(), CLoggingFile::RESULT_FILE_REMOVED);
        EXPECT_TRUE(writer.IsLogging());
        EXPECT_EQ(writer.LostByteCount(), before.size() + unseen.size());
        EXPECT_EQ(writer.WriteLogBytes(after.data(), after.size()), CLoggingFile::RESULT_OK);
        writer.StopLogging();
        // The removal freed the number, so the next file is 0000 again and holds only what came
        // after the change.
        EXPECT_EQ(ReadFile(folder + "/0000.log"), "after");
        break;
    }
    // Holds for all three cases: a later success, as after the file change, does not clear the
    // last failure.
    EXPECT_EQ(writer.LastFailure().subject, folder + "/0000.log");
    EXPECT_NE(writer.LastFailure().reason.find("removed"), std::string::npos) << writer.LastFailure().reason;
  }
}

TEST_F(LoggingFileTest, AFileStillInItsFolderIsNeverTakenForRemoved) {
  auto now = std::chrono::steady_clock::time_point{};
  CLoggingFile writer(MakePlatformFileSystem(), [&now] { return now; });
  writer.SetFolder(folder_.Path().string());
  ASSERT_EQ(writer.StartLogging(0), CLoggingFile::RESULT_OK);
  // Given a second name, then losing its first: it still has a name.
  std::filesystem::create_hard_link(PathOf(0), folder_ / "other name");
  // Each write comes a full interval after the one before, so each of them makes the writer look
  // for its file.
  for (int second = 0; second < 3; ++second) {
    now += CLoggingFile::kRemovalCheckInterval;
    EXPECT_EQ(writer.WriteLogByte('a'), CLoggingFile::RESULT_OK);
  }
  // The hard link keeps the file reachable, so what counts is whether it has any name left, not
  // whether the name it was created under is there.
  std::filesystem::remove(PathOf(0));
  now += CLoggingFile::kRemovalCheckInterval;
  EXPECT_EQ(writer.WriteLogByte('b'), CLoggingFile::RESULT_OK);
  EXPECT_EQ(writer.NextLogFile(), CLoggingFile::RESULT_OK);
  EXPECT_EQ(writer.StopLogging(), CLoggingFile::RESULT_OK);
  EXPECT_EQ(ReadFile(folder_ / "other name"), "aaab");
  EXPECT_EQ(writer.LostByteCount(), 0u);
}

TEST_F(LoggingFileTest, TheFileIsLockedWhileLoggingAndFreedAfter) {
  const auto lockedByOther = [this] {
    const int descriptor = ::open(PathOf(0).c_str(), O_RDONLY);
    // An flock lock belongs to the opening of a file, not to the process, so this second opening
    // conflicts as another program's would. LOCK_NB makes it fail at once with EWOULDBLOCK instead
    // of waiting.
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
    // The inner scope ends without StopLogging, so closing the file is left to the destructor.
    CLoggingFile writer;
    writer.SetFolder(folder_.Path().string());
    ASSERT_EQ(writer.StartLogging(0), 0);
    const auto bytes = Bytes("kept");
    writer.WriteLogBytes(bytes.data(), bytes.size());
  }
  EXPECT_EQ(ReadFile(PathOf(0)), "kept");
  const int descriptor = ::open(PathOf(0).c_str(), O_RDONLY);
  // Getting the lock shows that the destroyed writer no longer holds the file open with its own.
  EXPECT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0);
  ::close(descriptor);
}

// Runs `writes` while the process may not grow a file past `limit` bytes:
// writes beyond it fail as they would on a full disk.
void WithFileSizeLimit(rlim_t limit, const std::function<void()>& writes) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error instead, so
  // this comes before the limit is lowered, and the old handler returns only after the limit is
  // lifted.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Only the soft limit changes; the hard one stays, so the process may raise the soft one again
  // without special rights.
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

  // Results are kept here and checked after the limit is lifted, because it applies to every
  // regular file the process writes, including test output sent to one.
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
  // "ef" brings the file to its 6 bytes, so "gh" and then "i" are lost: only the part of a chunk
  // that did not fit counts.
  EXPECT_EQ(writer_.LostByteCount(), 3u);
  EXPECT_EQ(writer_.LastFailure().subject, writer_.CurrentFileName());
  EXPECT_EQ(writer_.LastFailure().reason, "File too large");

  // This success makes the file 7 bytes long and ends the run of failures. Under a limit of 7 the
  // next byte therefore fails at once, as the first of a new run.
  EXPECT_EQ(writer_.WriteLogByte('j'), 0);  // the disk has room again
  WithFileSizeLimit(7, [&] { byteResult = writer_.WriteLogByte('k'); });
  EXPECT_EQ(byteResult, CLoggingFile::RESULT_WRITE_FAILED) << "a new run of failures is reported again";
  EXPECT_EQ(writer_.LostByteCount(), 4u);

  writer_.StopLogging();
  // The lost bytes leave no gap: what was written later follows directly on the last byte that
  // fitted.
  EXPECT_EQ(ReadFile(PathOf(0)), "abcdefj");
}

}  // namespace
}  // namespace trelvani
