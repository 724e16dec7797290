// Log files on POSIX systems: O_EXCL creates, flock, plain write(2), fstat's
// link count.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_system.h"

namespace trelvani {
namespace {

std::string SystemText(int error) {
  return std::system_category().message(error);
}

class PosixLogFile final : public LogFileHandle {
 public:
  explicit PosixLogFile(int descriptor) : descriptor_(descriptor) {}
  PosixLogFile(const PosixLogFile&) = delete;
  PosixLogFile& operator=(const PosixLogFile&) = delete;
  ~PosixLogFile() override { ::close(descriptor_); }  // also releases the flock

  std::size_t Write(const std::uint8_t* bytes, std::size_t count, std::string& error) override {
    std::size_t written = 0;
    while (written < count) {
      const ssize_t result = ::write(descriptor_, bytes + written, count - written);
      if (result > 0) {
        written += static_cast<std::size_t>(result);
      } else if (result < 0 && errno == EINTR) {
        continue;
      } else {
        // A regular file that takes nothing without an error cannot take the rest either.
        error = result < 0 ? SystemText(errno) : "the file took no bytes";
        break;
      }
    }
    return written;
  }

  bool Unlinked() override {
    struct stat status {};
    return ::fstat(descriptor_, &status) == 0 && status.st_nlink == 0;
  }

 private:
  int descriptor_;
};

class PosixFileSystem final : public LogFileSystem {
 public:
  bool Exists(const std::string& path, std::string& reason) override {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return true;
    reason = SystemText(errno);
    return false;
  }

  CreateOutcome CreateNew(const std::string& path) override {
    CreateOutcome outcome;
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
      outcome.status = errno == EEXIST ? CreateStatus::kNameTaken : CreateStatus::kFailed;
      outcome.error = SystemText(errno);
      return outcome;
    }
    // Only a program that opened our brand-new file already can hold a lock on
    // it; leave the file to that program. A file system without locks (some
    // network mounts) still gets its log.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      outcome.status = CreateStatus::kNameTaken;
      outcome.error = SystemText(errno);
      ::close(descriptor);
      return outcome;
    }
    outcome.status = CreateStatus::kCreated;
    outcome.file = std::make_unique<PosixLogFile>(descriptor);
    return outcome;
  }
};

}  // namespace

std::unique_ptr<LogFileSystem> MakePlatformFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace trelvani
