// Owns one POSIX file descriptor and closes it when destroyed: moved, never
// copied, so every descriptor has exactly one owner.
#pragma once

#include <utility>

namespace trelvani {

class UniqueFd {
 public:
  // Takes `fd`; a negative one is no descriptor (the failed result of a call).
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor on: the caller closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and takes `fd`.
  void reset(int fd = -1);

 private:
  int fd_;
};

}  // namespace trelvani
