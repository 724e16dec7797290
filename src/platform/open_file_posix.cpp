/*
 * Sends opens with a mode starting in 'w' through OpenForWriting and wraps the descriptor in a
 * stream; every other mode goes straight to fopen.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/open_file.h"

namespace trelvani {

std::FILE* OpenFile(const char* path, const char* mode) {
  if (mode[0] != 'w') return std::fopen(path, mode);
  const int descriptor = OpenForWriting(path);
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, mode);
  if (file == nullptr) {
    const int error = errno;
    // The stream never took the descriptor, so it is closed here; errno is saved because close may
    // overwrite it.
    close(descriptor);
    errno = error;
  }
  return file;
}

int OpenForWriting(const char* path) {
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  // O_NONBLOCK was only for the open; left set, a full FIFO would fail writes with EAGAIN.
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

bool CloseDescriptor(int descriptor) {
  return close(descriptor) == 0;
}

}  // namespace trelvani
