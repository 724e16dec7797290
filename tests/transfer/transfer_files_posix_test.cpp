// Received files on disk: written under a temporary name, shown under their
// own only when complete, never replacing a file, and a full disk told as
// such.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_folder.h"
#include "transfer/received_files.h"

namespace trelvani {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The order of a directory iterator is unspecified, so the names are sorted before a test compares
// them with a fixed list.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The bytes go to dump.bin.part, and Keep gives them the final name. The listing before Keep shows
// that a half-written file can't be mistaken for a finished one.
TEST(TransferFilesTest, AFileShowsUnderItsNameOnlyOnceKept) {
  testing::TempFolder folder("trelvani-transfer");
  FolderFiles files(folder.Path());
  FileStep failure;
  std::unique_ptr<ReceivedFile> file = files.Create("dump.bin", failure);
  ASSERT_TRUE(file) << failure.reason;
  ASSERT_TRUE(file->Write(Bytes{'a', 'b'}).ok());
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"dump.bin.part"});
  ASSERT_TRUE(file->Keep().ok());
  file.reset();
  EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"dump.bin"});
  EXPECT_EQ(testing::ReadFile(folder / "dump.bin"), "ab");
}

// Destroying the ReceivedFile without a call to Keep removes the .part file as well, which is how
// an aborted transfer cleans up.
TEST(TransferFilesTest, AFileNotKeptLeavesNothing) {
  testing::TempFolder folder("trelvani-transfer");
  FolderFiles files(folder.Path());
  FileStep failure;
  std::unique_ptr<ReceivedFile> file = files.Create("dump.bin", failure);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write(Bytes{'a'}).ok());
  file.reset();
  EXPECT_TRUE(Names(folder.Path()).empty());
}

// The name is checked twice: Create refuses one that is already taken, and Keep must refuse one
// that was taken after Create succeeded.
TEST(TransferFilesTest, AnExistingFileIsNeverReplaced) {
  testing::TempFolder folder("trelvani-transfer");
  FolderFiles files(folder.Path());
  testing::WriteFile(folder / "taken.bin", "old");
  FileStep failure;
  EXPECT_FALSE(files.Create("taken.bin", failure));
  EXPECT_EQ(failure.outcome, TransferOutcome::kFileExists);

  // Taken while the transfer ran.
  std::unique_ptr<ReceivedFile> file = files.Create("late.bin", failure);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write(Bytes{'n', 'e', 'w'}).ok());
  testing::WriteFile(folder / "late.bin", "old");
  EXPECT_EQ(file->Keep().outcome, TransferOutcome::kFileExists);
  // The object has to go before the folder is listed, since its destruction clears late.bin.part
  // away after the refused Keep.
  file.reset();
  EXPECT_EQ(testing::ReadFile(folder / "late.bin"), "old");
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"late.bin", "taken.bin"}));
}

// Create reports the failure through its out parameter and returns null; the reason has to name
// the file for the user.
TEST(TransferFilesTest, AFolderThatIsNotThereCannotTakeAFile) {
  testing::TempFolder folder("trelvani-transfer");
  FolderFiles files(folder.Path() / "missing");
  FileStep failure;
  EXPECT_FALSE(files.Create("dump.bin", failure));
  EXPECT_EQ(failure.outcome, TransferOutcome::kCannotWriteFile);
  EXPECT_NE(failure.reason.find("dump.bin"), std::string::npos);
}

// /dev/full is a Linux device that opens normally and fails writes with ENOSPC. 1024 bytes can fit
// in the stdio buffer, so the error may not appear until the flush, and WriteAndFlush has to check
// both steps.
TEST(TransferFilesTest, AFullDiskIsToldAsSuch) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  const FileStep step = WriteAndFlush(full, Bytes(1024, 0x55));
  std::fclose(full);
  EXPECT_EQ(step.outcome, TransferOutcome::kDiskFull);
  EXPECT_FALSE(step.reason.empty());
}

}  // namespace
}  // namespace trelvani
