// TCP connections on POSIX systems: getaddrinfo for IPv4 and IPv6, a
// non-blocking connect bounded with poll, and a pipe that ends a wait early.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "port/network/net_socket.h"

namespace trelvani {
namespace {

using Clock = std::chrono::steady_clock;

int PollMilliseconds(std::chrono::milliseconds timeout) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
}

bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// The one place where the system's error numbers of a connection become our
// statuses.
DeviceStatus StatusFromErrno(int error) {
  switch (error) {
    case ECONNREFUSED:
      return DeviceStatus::kNotFound;
    case ETIMEDOUT:
      return DeviceStatus::kTimedOut;
    default:
      return DeviceStatus::kFailed;
  }
}

// A connection that fails once it is established is as good as closed.
SocketTransfer TransferFailure(int error) {
  SocketTransfer failure;
  failure.status = DeviceStatus::kGone;
  failure.reason = std::strerror(error);
  return failure;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

class PosixNetSocket final : public NetSocket {
 public:
  PosixNetSocket(Descriptor socket, Descriptor wakeRead, Descriptor wakeWrite)
      : socket_(std::move(socket)), wakeRead_(std::move(wakeRead)), wakeWrite_(std::move(wakeWrite)) {}

  SocketTransfer Send(std::span<const std::uint8_t> bytes) override {
    SocketTransfer sent;
    ssize_t count;
    do {
      // MSG_NOSIGNAL: a closed connection is an error to report, not SIGPIPE.
      count = send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    } while (count < 0 && errno == EINTR);
    if (count >= 0) {
      sent.count = static_cast<std::size_t>(count);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return TransferFailure(errno);
    }
    return sent;
  }

  SocketTransfer Receive(std::span<std::uint8_t> buffer) override {
    SocketTransfer received;
    if (buffer.empty()) return received;
    ssize_t count;
    do {
      count = recv(socket_.get(), buffer.data(), buffer.size(), 0);
    } while (count < 0 && errno == EINTR);
    if (count > 0) {
      received.count = static_cast<std::size_t>(count);
    } else if (count == 0) {
      received.status = DeviceStatus::kGone;
      received.reason = "the port server closed the connection";
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return TransferFailure(errno);
    }
    return received;
  }

  std::size_t Waiting() override {
    int waiting = 0;
    if (ioctl(socket_.get(), FIONREAD, &waiting) != 0) return 0;
    return static_cast<std::size_t>(std::max(waiting, 0));
  }

  SocketReady WaitForTransfer(bool toReceive, bool toSend, std::chrono::milliseconds timeout) override {
    pollfd watched{socket_.get(), static_cast<short>((toReceive ? POLLIN : 0) | (toSend ? POLLOUT : 0)), 0};
    SocketReady ready;
    if (poll(&watched, 1, PollMilliseconds(timeout)) <= 0) return ready;
    ready.readable = (watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    ready.writable = (watched.revents & (POLLOUT | POLLHUP | POLLERR)) != 0;
    return ready;
  }

  bool WaitReadable(std::chrono::milliseconds timeout) override {
    pollfd watched[2] = {{socket_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    if (poll(watched, 2, PollMilliseconds(timeout)) <= 0) return false;
    if (watched[1].revents != 0 && !cancelled_.load()) {
      char interrupts[64];  // an interrupt ends one wait: take it back
      [[maybe_unused]] const ssize_t taken = read(wakeRead_.get(), interrupts, sizeof interrupts);
    }
    return watched[1].revents == 0 && watched[0].revents != 0;
  }

  void InterruptWait() override { Wake(); }

  void CancelWait() override {
    // The pipe is never emptied again, so every later wait ends at once too.
    cancelled_ = true;
    Wake();
  }

 private:
  void Wake() {
    const char one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeWrite_.get(), &one, 1);
  }

  Descriptor socket_;
  Descriptor wakeRead_;
  Descriptor wakeWrite_;
  std::atomic<bool> cancelled_{false};
};

struct Attempt {
  Descriptor socket;
  int error = 0;
};

// One address: a non-blocking connect, waited for until `deadline`.
Attempt ConnectTo(const addrinfo& address, Clock::time_point deadline) {
  Attempt attempt;
  attempt.socket = Descriptor(socket(address.ai_family, address.ai_socktype, address.ai_protocol));
  const int fd = attempt.socket.get();
  if (fd < 0 || !MakeNonBlocking(fd)) {
    attempt.error = errno;
    return attempt;
  }
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return attempt;
  if (errno != EINPROGRESS) {
    attempt.error = errno;
    return attempt;
  }
  pollfd watched{fd, POLLOUT, 0};
  int ready;
  do {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    ready = poll(&watched, 1, PollMilliseconds(left));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    attempt.error = ETIMEDOUT;
    return attempt;
  }
  socklen_t length = sizeof attempt.error;
  if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &attempt.error, &length) != 0) attempt.error = errno;
  return attempt;
}

ConnectedSocket ConnectFailure(DeviceStatus status, std::string reason) {
  ConnectedSocket failure;
  failure.status = status;
  failure.reason = std::move(reason);
  return failure;
}

// How a failed connection is explained: the system's text, and for a time-out
// how long we waited.
std::string ConnectFailureReason(int error, std::chrono::milliseconds timeout) {
  std::string reason = std::strerror(error);
  if (error == ETIMEDOUT) {
    reason += timeout.count() % 1000 == 0 ? " (no answer within " + std::to_string(timeout.count() / 1000) + " s)"
                                          : " (no answer within " + std::to_string(timeout.count()) + " ms)";
  }
  return reason;
}

}  // namespace

ConnectedSocket ConnectTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const int resolved = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses);
  if (resolved != 0) {
    const std::string text = resolved == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(resolved);
    return ConnectFailure(DeviceStatus::kNotFound, "name not found: " + text);
  }
  int error = ETIMEDOUT;
  Descriptor connected;
  for (const addrinfo* address = addresses; address != nullptr && Clock::now() < deadline; address = address->ai_next) {
    Attempt attempt = ConnectTo(*address, deadline);
    error = attempt.error;
    if (error == 0) {
      connected = std::move(attempt.socket);
      break;
    }
  }
  freeaddrinfo(addresses);
  if (connected.get() < 0) return ConnectFailure(StatusFromErrno(error), ConnectFailureReason(error, timeout));

  const int on = 1;
  setsockopt(connected.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(connected.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  int wake[2];
  if (pipe(wake) != 0) return ConnectFailure(DeviceStatus::kFailed, std::strerror(errno));
  Descriptor wakeRead(wake[0]);
  Descriptor wakeWrite(wake[1]);
  if (!MakeNonBlocking(wake[0]) || !MakeNonBlocking(wake[1])) {
    return ConnectFailure(DeviceStatus::kFailed, std::strerror(errno));
  }
  ConnectedSocket result;
  result.socket = std::make_unique<PosixNetSocket>(std::move(connected), std::move(wakeRead), std::move(wakeWrite));
  return result;
}

}  // namespace trelvani
