// Where received files go. A file is written under a temporary name beside
// its own and appears under its own name only once complete, so a transfer
// that fails never leaves a partial file under the wanted name, and never
// replaces a file that is there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "transfer/transfer_outcome.h"

namespace trelvani {

// The outcome of a step on a received file: kCompleted, or kDiskFull,
// kCannotWriteFile or kFileExists with the system's reason.
struct FileStep {
  TransferOutcome outcome = TransferOutcome::kCompleted;
  std::string reason;
  bool ok() const { return outcome == TransferOutcome::kCompleted; }
};

// One file being received. Destroying it before Keep discards what was
// written. Threads: one thread at a time.
class ReceivedFile {
 public:
  virtual ~ReceivedFile() = default;
  virtual FileStep Write(std::span<const std::uint8_t> bytes) = 0;
  // The file is complete: it appears under its name, unless a file took the
  // name meanwhile (kFileExists, and ours is discarded).
  virtual FileStep Keep() = 0;
};

class ReceivedFiles {
 public:
  virtual ~ReceivedFiles() = default;
  // Starts the file `name` (a plain name, no folder part); none, with
  // `failure` set, when the name is taken or the file cannot be created.
  virtual std::unique_ptr<ReceivedFile> Create(const std::string& name, FileStep& failure) = 0;
};

// The files of one folder on disk.
class FolderFiles final : public ReceivedFiles {
 public:
  explicit FolderFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::unique_ptr<ReceivedFile> Create(const std::string& name, FileStep& failure) override;

 private:
  std::filesystem::path folder_;
};

// Writes every byte to `file` and flushes it, so that a full disk shows at
// the block that met it: kDiskFull for ENOSPC, kCannotWriteFile for any
// other failure.
FileStep WriteAndFlush(std::FILE* file, std::span<const std::uint8_t> bytes);

}  // namespace trelvani
