/*
 * Creates a received file as an open stream under a spare name, fills it piece by piece, then
 * gives it the wanted name. FolderFiles::Create checks the wanted name, opens the spare one and
 * hands the stream to a FileOnDisk, which owns the stream and the spare name from then on. Failed
 * writes and closes turn from errno into a FileStep through FailureOf.
 */
#include "transfer/received_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/open_file.h"
#include "platform/utf8_path.h"

namespace trelvani {
namespace {

// How many temporary names beside a file are tried before giving up.
constexpr int kTemporaryNameTries = 100;

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

FileStep FailureOf(int error) {
  return {error == ENOSPC ? TransferOutcome::kDiskFull : TransferOutcome::kCannotWriteFile, std::strerror(error)};
}

class FileOnDisk final : public ReceivedFile {
 public:
  FileOnDisk(std::FILE* file, std::filesystem::path temporary, std::filesystem::path wanted)
      : file_(file), temporary_(std::move(temporary)), wanted_(std::move(wanted)) {}
  FileOnDisk(const FileOnDisk&) = delete;
  FileOnDisk& operator=(const FileOnDisk&) = delete;
  // Runs after Keep as well as without it: after a link it drops the spare name while the data
  // stays under the wanted one, and after a rename there is nothing left to remove, so the error
  // is ignored.
  ~FileOnDisk() override {
    if (file_ != nullptr) std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }

  FileStep Write(std::span<const std::uint8_t> bytes) override { return WriteAndFlush(file_, bytes); }

  FileStep Keep() override {
    // Closing can still report a write error, so it comes before the naming. file_ is cleared even
    // on failure, because fclose ends the stream either way and the destructor must not close it
    // again.
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) return FailureOf(errno);
    return GiveWantedName();
  }

 private:
  // A second link that fails on a name taken never replaces a file; where the
  // file system has no links (FAT), a look first and a rename.
  FileStep GiveWantedName() {
    std::error_code error;
    std::filesystem::create_hard_link(temporary_, wanted_, error);
    if (error == std::errc::file_exists) return {TransferOutcome::kFileExists, PathText(wanted_)};
    if (!error) return {};
    if (std::filesystem::exists(wanted_)) return {TransferOutcome::kFileExists, PathText(wanted_)};
    std::filesystem::rename(temporary_, wanted_, error);
    if (error) return {TransferOutcome::kCannotWriteFile, error.message()};
    return {};
  }

  std::FILE* file_;
  std::filesystem::path temporary_;
  std::filesystem::path wanted_;
};

}  // namespace

FileStep WriteAndFlush(std::FILE* file, std::span<const std::uint8_t> bytes) {
  // Cleared so that an old errno is not taken for this failure; when the library sets none, EIO
  // stands in and gives kCannotWriteFile.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0) return {};
  return FailureOf(errno != 0 ? errno : EIO);
}

std::unique_ptr<ReceivedFile> FolderFiles::Create(const std::string& name, FileStep& failure) {
  const std::filesystem::path wanted = folder_ / Utf8Path(name);
  std::error_code error;
  if (std::filesystem::exists(wanted, error)) {
    failure = {TransferOutcome::kFileExists, PathText(wanted)};
    return nullptr;
  }
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::filesystem::path temporary = wanted;
    // For a.bin the tries are a.bin.part, a.bin.part1 and so on up to a.bin.part99; a name found
    // in use is skipped.
    temporary += Utf8Path(".part" + (attempt == 0 ? std::string() : std::to_string(attempt)));
    if (std::filesystem::exists(temporary, error)) continue;
    std::FILE* file = OpenFile(PathText(temporary).c_str(), "wb");
    if (file == nullptr) {
      failure = FailureOf(errno);
      failure.reason = PathText(wanted) + ": " + failure.reason;
      return nullptr;
    }
    return std::make_unique<FileOnDisk>(file, std::move(temporary), wanted);
  }
  failure = {TransferOutcome::kCannotWriteFile, PathText(wanted) + ": no free temporary name"};
  return nullptr;
}

}  // namespace trelvani
