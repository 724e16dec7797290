/*
 * Wraps the file operations of a transfer so that each failure becomes a TransferEnded with an
 * outcome and a reason. Callers can then go on without checking results, as a function that
 * returns has succeeded.
 */
#include "transfer/file_steps.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/open_file.h"
#include "platform/utf8_path.h"

namespace trelvani {
namespace {

void EndUnlessDone(const FileStep& step) {
  if (!step.ok()) throw TransferEnded{step.outcome, step.reason};
}

}  // namespace

std::string NameWithoutFolder(const std::string& path) {
  // The name is taken as UTF-8 whatever the platform's own path encoding: "a/b.bin" gives "b.bin".
  const std::u8string name = Utf8Path(path).filename().u8string();
  return std::string(name.begin(), name.end());
}

SourceFile OpenSourceFile(PeerSession& session, const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(Utf8Path(path), error);
  // Comes before the throw so that the result of a failed transfer names this file. On an error
  // file_size returns the largest value, so 0 is told instead.
  session.StartFile(NameWithoutFolder(path), error ? 0 : size);
  if (error) throw TransferEnded{TransferOutcome::kFileUnreadable, path + ": " + error.message()};
  SourceFile file{std::unique_ptr<std::FILE, CloseFile>(OpenFile(path.c_str(), "rb")), size};
  if (!file.handle) throw TransferEnded{TransferOutcome::kFileUnreadable, path + ": " + std::strerror(errno)};
  return file;
}

std::unique_ptr<ReceivedFile> CreateReceivedFile(ReceivedFiles& files, const std::string& name) {
  FileStep failure;
  std::unique_ptr<ReceivedFile> file = files.Create(name, failure);
  // Without a file the transfer must end, even when Create left no failure behind; otherwise a
  // null pointer would be returned.
  if (!file) EndUnlessDone(failure.ok() ? FileStep{TransferOutcome::kCannotWriteFile, name} : failure);
  return file;
}

void WriteReceived(ReceivedFile& file, std::span<const std::uint8_t> bytes) {
  EndUnlessDone(file.Write(bytes));
}

void KeepReceived(ReceivedFile& file) {
  EndUnlessDone(file.Keep());
}

}  // namespace trelvani
