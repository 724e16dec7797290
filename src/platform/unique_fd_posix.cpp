#include <unistd.h>

#include "platform/unique_fd.h"

namespace trelvani {

void UniqueFd::reset(int fd) {
  // close is not retried on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

}  // namespace trelvani
