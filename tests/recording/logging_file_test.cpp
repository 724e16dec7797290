/*
 * Runs the log file writer against real folders and checks which numbered file it opens and which
 * bytes end up in it. A start and a file change both search for a free number and then create that
 * file, so the tests prepare taken names, drive the writer and read the folder back. The race
 * cases put their own file system under the writer, so that a competing file can appear between
 * the search and the creation.
 */
#include "recording/logging_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "recording/logging_file_fixture.h"

namespace trelvani {
namespace {

using testing::Bytes;
using testing::LoggingFileTest;
using testing::Numbered;
using testing::ReadFile;
using testing::StoredName;
using testing::TempFolder;
using testing::WriteFile;

TEST_F(LoggingFileTest, EveryByteIsInTheFileUnchangedWhenTheWriteReturns) {
  ASSERT_EQ(writer_.StartLogging(0), 0);
  std::string expected;
  for (unsigned value = 0; value < 256; ++value) {
    EXPECT_EQ(writer_.WriteLogByte(value), 0);
    expected += static_cast<char>(value);
    // Reads back after bytes 0, 64, 128 and 192 while the log is still open, so a byte held in a
    // buffer would be missing here.
    if (value % 64 == 0) {
      EXPECT_EQ(ReadFile(PathOf(0)), expected) << "after byte " << value;
    }
  }
  // The length 13 is needed because the text holds a NUL: 6 bytes for "line\r\n", then 00, 1A and
  // FF, then 4 for " end". Without it the string would stop after the line feed.
  const auto chunk = Bytes(std::string("line\r\n\0\x1A\xFF end", 13));
  EXPECT_EQ(writer_.WriteLogBytes(chunk.data(), chunk.size()), 0);
  expected.append(chunk.begin(), chunk.end());
  EXPECT_EQ(ReadFile(PathOf(0)), expected);

  EXPECT_EQ(writer_.WriteLogByte(0x141), 0);  // only the low 8 bits are a byte
  expected += 'A';
  EXPECT_EQ(writer_.StopLogging(), 0);
  EXPECT_FALSE(writer_.IsLogging());
  EXPECT_EQ(ReadFile(PathOf(0)), expected);
  EXPECT_EQ(writer_.LostByteCount(), 0u);
}

TEST_F(LoggingFileTest, NothingIsWrittenOrCreatedWhileLoggingIsOff) {
  EXPECT_EQ(writer_.WriteLogByte('x'), 0);
  const auto chunk = Bytes("abc");
  EXPECT_EQ(writer_.WriteLogBytes(chunk.data(), chunk.size()), 0);
  // A file change while logging is off succeeds and does nothing; it must not act as a start.
  EXPECT_EQ(writer_.NextLogFile(), 0);  // FCHANGE while off
  EXPECT_EQ(writer_.StopLogging(), 0);
  EXPECT_TRUE(FolderEntries().empty());
}

// A start, then a file change after each file: which numbers open, given the
// files that were there before.
struct NumberingCase {
  const char* title;
  std::vector<int> existing;
  int firstNumber;
  // The numbers expected in order: the first from the start, each later one from one file change.
  std::vector<int> opened;
};

// With 0 and 2 taken, for example, the start opens 1; the change then finds 2 taken and opens 3.
const NumberingCase kNumberingCases[] = {
    {"empty folder", {}, 0, {0, 1, 2}},
    {"the first gap, then past every taken file", {0, 2}, 0, {1, 3}},
    {"gaps below the current file are not revisited", {1}, 0, {0, 2, 3}},
    {"a run of taken files", {0, 1, 5}, 0, {2, 3, 4, 6}},
    {"a first number above 0", {}, 5, {5, 6}},
    {"a negative first number counts as 0", {}, -3, {0}},
};

TEST_F(LoggingFileTest, StartTakesTheLowestFreeNumberAndFileChangeTheNextFreeAbove) {
  for (const NumberingCase& test : kNumberingCases) {
    SCOPED_TRACE(test.title);
    TempFolder folder;
    writer_.SetFolder(folder.Path().string());
    for (int number : test.existing) WriteFile(folder / Numbered(number), "old");

    ASSERT_EQ(writer_.StartLogging(test.firstNumber), 0);
    for (std::size_t i = 0; i < test.opened.size(); ++i) {
      EXPECT_EQ(writer_.CurrentNumber(), test.opened[i]);
      EXPECT_EQ(writer_.CurrentFileName(), folder / Numbered(test.opened[i]));
      // Gives each file its own letter, so that a byte written to the wrong file shows in the
      // check below.
      writer_.WriteLogByte('a' + static_cast<unsigned>(i));
      if (i + 1 < test.opened.size()) {
        EXPECT_EQ(writer_.NextLogFile(), 0);
      }
    }
    // The same writer serves all cases, and a start while logging keeps the open file, so logging
    // has to end before the next case changes the folder.
    writer_.StopLogging();

    for (std::size_t i = 0; i < test.opened.size(); ++i) {
      EXPECT_EQ(ReadFile(folder / Numbered(test.opened[i])), std::string(1, static_cast<char>('a' + i)));
    }
    for (int number : test.existing) EXPECT_EQ(ReadFile(folder / Numbered(number)), "old") << number;
  }
}

TEST_F(LoggingFileTest, StartingTwiceKeepsTheFirstFile) {
  ASSERT_EQ(writer_.StartLogging(0), 0);
  writer_.WriteLogByte('1');
  EXPECT_EQ(writer_.StartLogging(0), 0);
  writer_.WriteLogByte('2');
  writer_.StopLogging();
  EXPECT_EQ(FolderEntries(), std::set<std::string>{"0000.log"});
  EXPECT_EQ(ReadFile(PathOf(0)), "12");
}

// The search looks at names with the extension in force, so a new extension
// starts again from the lowest number free under it.
TEST_F(LoggingFileTest, TheExtensionAppliesFromTheNextFileOpened) {
  EXPECT_EQ(writer_.GetLogFileExtension(), "log");
  ASSERT_EQ(writer_.StartLogging(0), 0);
  writer_.SetLogFileExtension("TXT");
  EXPECT_EQ(writer_.CurrentFileName(), PathOf(0, "log"));  // the open file keeps its name
  // The expected names follow from a search that begins at the current number itself. 0000.TXT is
  // free beside 0000.log, the next change finds it taken and goes to 0001.TXT, and with the empty
  // extension "0001." is free at once, so "0000." is passed over.
  writer_.NextLogFile();
  EXPECT_EQ(writer_.CurrentFileName(), PathOf(0, "TXT"));
  writer_.NextLogFile();
  EXPECT_EQ(writer_.CurrentFileName(), PathOf(1, "TXT"));
  writer_.SetLogFileExtension(nullptr);
  writer_.NextLogFile();
  EXPECT_EQ(writer_.CurrentFileName(), folder_ / "0001.");
  writer_.StopLogging();
  // The listing may show a name ending in a dot differently from how it was asked for, so the
  // expected name goes through StoredName.
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"0000.log", "0000.TXT", "0001.TXT", StoredName("0001.")}));
}

TEST_F(LoggingFileTest, AFolderWhereEveryNumberIsTakenEndsLoggingWithTheLastFileComplete) {
  // Fills 0 to 9998, which leaves 9999 as the one free number.
  std::vector<int> upTo9998(9999);
  for (int number = 0; number < 9999; ++number) upTo9998[static_cast<std::size_t>(number)] = number;
  MakeExisting(upTo9998);

  ASSERT_EQ(writer_.StartLogging(0), 0);
  EXPECT_EQ(writer_.CurrentNumber(), 9999);
  const auto bytes = Bytes("last file");
  writer_.WriteLogBytes(bytes.data(), bytes.size());

  EXPECT_EQ(writer_.NextLogFile(), CLoggingFile::RESULT_NO_FREE_NUMBER);
  EXPECT_FALSE(writer_.IsLogging());
  EXPECT_EQ(ReadFile(PathOf(9999)), "last file");
  // The range in the reason begins at the current number, 9999, whose own file is already there.
  EXPECT_EQ(writer_.LastFailure().reason, "空いている番号がない (9999〜9999)");

  EXPECT_EQ(writer_.StartLogging(0), CLoggingFile::RESULT_NO_FREE_NUMBER);  // 0000 to 9999 all exist
  EXPECT_FALSE(writer_.IsLogging());
  EXPECT_EQ(FolderEntries().size(), 10000u);
  ExpectUntouched({0, 1, 5000, 9998});
}

// The real files, with another program that creates chosen names right after
// the writer found them free and before it creates them.
class IntrudingFileSystem final : public LogFileSystem {
 public:
  void TakeWhenFound(std::set<std::string> names) { names_ = std::move(names); }

  bool Exists(const std::string& path, std::string& reason) override {
    const bool exists = real_->Exists(path, reason);
    // The answer was taken before the file is made, so the writer still hears that the name is
    // free. Erasing the name makes the strike happen once per name.
    if (!exists && names_.erase(std::filesystem::path(path).filename().string()) > 0) WriteFile(path, "other");
    return exists;
  }
  CreateOutcome CreateNew(const std::string& path) override { return real_->CreateNew(path); }

 private:
  std::unique_ptr<LogFileSystem> real_ = MakePlatformFileSystem();
  std::set<std::string> names_;
};

struct RaceCase {
  const char* title;
  std::set<std::string> takenByOther;
  int firstNumber;
  bool atFileChange;  // the other program strikes at the file change after 0000, not at the start
  int result;
  // Stays unread when logging is off after the attempt, as in the last case.
  int opened;
};

// With two names in a row, 0000 and then 0001 are found free but taken before the creation, so the
// writer has to search on and opens 0002.
const RaceCase kRaceCases[] = {
    {"start", {"0000.log"}, 0, false, 0, 1},
    {"start, two names in a row", {"0000.log", "0001.log"}, 0, false, 0, 2},
    {"file change", {"0001.log"}, 0, true, 0, 2},
    {"the last number", {"9999.log"}, 9999, false, CLoggingFile::RESULT_NO_FREE_NUMBER, 0},
};

TEST(LoggingFileRaceTest, AFileCreatedBetweenSearchAndCreateIsNeverReplaced) {
  for (const RaceCase& test : kRaceCases) {
    SCOPED_TRACE(test.title);
    TempFolder folder;
    auto fileSystem = std::make_unique<IntrudingFileSystem>();
    // Taken before the move, because the writer owns the file system from then on and the test
    // still has to arm it.
    IntrudingFileSystem& otherProgram = *fileSystem;
    CLoggingFile writer(std::move(fileSystem));
    writer.SetFolder(folder.Path().string());

    if (test.atFileChange) {
      ASSERT_EQ(writer.StartLogging(test.firstNumber), 0);
      otherProgram.TakeWhenFound(test.takenByOther);
      EXPECT_EQ(writer.NextLogFile(), test.result);
    } else {
      otherProgram.TakeWhenFound(test.takenByOther);
      EXPECT_EQ(writer.StartLogging(test.firstNumber), test.result);
    }
    EXPECT_EQ(writer.IsLogging(), test.result == 0);
    if (writer.IsLogging()) {
      EXPECT_EQ(writer.CurrentFileName(), folder / Numbered(test.opened));
      writer.WriteLogByte('w');
      EXPECT_EQ(ReadFile(folder / Numbered(test.opened)), "w");
    }
    // Holds whether the writer found another number or gave up: the other program's bytes are
    // still there.
    for (const std::string& name : test.takenByOther) EXPECT_EQ(ReadFile(folder / name), "other") << name;
  }
}

}  // namespace
}  // namespace trelvani
