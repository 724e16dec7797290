// Linux: the report is written into an unnamed file in the report's folder
// (O_TMPFILE), which gets a name only once it is whole, just before it is
// renamed into place; a run killed before then leaves nothing. A file system
// without unnamed files gets a named temporary file instead.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/report_file.h"
#include "platform/unique_fd.h"

namespace trelvani {
namespace {

// The folder `path` names its file in, as open takes it.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "" or the system's text for a write that failed.
std::string WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? std::strerror(errno) : "the file took no bytes";
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return "";
}

// Gives the unnamed file `fd` the name `name`; false with errno set when the
// system cannot (no /proc to name it by).
bool LinkUnnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

struct ReportFile::Temporary {
  UniqueFd fd;
  std::string name;  // "" while the file has none
  ~Temporary() {
    if (!name.empty()) unlink(name.c_str());
  }
  // Opens a new named temporary file for `path`.
  bool OpenNamed(const std::string& path) {
    const std::string named = NamedTemporaryPath(path);
    fd.reset(open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) name = named;
    return fd.valid();
  }
};

ReportFile::ReportFile(std::string path) : path_(std::move(path)) {}

ReportFile::~ReportFile() = default;

std::string ReportFile::OpenTemporary() {
  auto temporary = std::make_unique<Temporary>();
  temporary->fd.reset(open(FolderOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  const bool unnamedRefused = !temporary->fd.valid() && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
  if (unnamedRefused) temporary->OpenNamed(path_);
  if (!temporary->fd.valid()) return std::strerror(errno);
  temporary_ = std::move(temporary);
  return "";
}

std::string ReportFile::MoveIntoPlace(std::string_view content) {
  // However it ends, the temporary file is gone afterwards.
  const std::unique_ptr<Temporary> temporary = std::move(temporary_);
  std::string failure = WriteAll(temporary->fd.get(), content);
  if (failure.empty() && temporary->name.empty()) {
    const std::string named = NamedTemporaryPath(path_);
    if (LinkUnnamed(temporary->fd.get(), named)) {
      temporary->name = named;
    } else if (temporary->OpenNamed(path_)) {
      failure = WriteAll(temporary->fd.get(), content);
    } else {
      failure = std::strerror(errno);
    }
  }
  if (!failure.empty()) return failure;
  if (close(temporary->fd.release()) != 0 || std::rename(temporary->name.c_str(), path_.c_str()) != 0) {
    return std::strerror(errno);
  }
  temporary->name.clear();
  return "";
}

}  // namespace trelvani
