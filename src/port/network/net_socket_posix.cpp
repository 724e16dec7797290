// TCP connections on POSIX systems: getaddrinfo for IPv4 and IPv6 (a host
// name looked up on a helper thread, so that the look-up counts against the
// connect limit), a non-blocking connect bounded with poll, and a wait
// another thread can end early.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/interruptible_wait.h"
#include "platform/system_error_posix.h"
#include "platform/unique_fd.h"
#include "port/network/connect_limit.h"
#include "port/network/net_socket.h"

namespace trelvani {
namespace {

using SteadyClock = std::chrono::steady_clock;

bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// A connection that fails once it is established is as good as closed.
SocketTransfer TransferFailure(int error) {
  SocketTransfer failure;
  failure.status = DeviceStatus::kGone;
  failure.reason = SystemText(error);
  return failure;
}

WaitFor WaitForOf(bool toReceive, bool toSend) {
  if (toReceive && toSend) return WaitFor::kEither;
  if (toReceive) return WaitFor::kReadable;
  return toSend ? WaitFor::kWritable : WaitFor::kNothing;
}

class PosixNetSocket final : public NetSocket {
 public:
  PosixNetSocket(UniqueFd socket, InterruptibleWait wait) : socket_(std::move(socket)), wait_(std::move(wait)) {}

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
    const WaitResult found = WaitForDescriptor(socket_.get(), WaitForOf(toReceive, toSend), timeout);
    return {found.readable, found.writable};
  }

  bool WaitReadable(std::chrono::milliseconds timeout) override {
    return wait_.Wait(socket_.get(), WaitFor::kReadable, timeout);
  }
  void InterruptWait() override { wait_.Interrupt(); }
  void CancelWait() override { wait_.Cancel(); }

 private:
  UniqueFd socket_;
  InterruptibleWait wait_;
};

// The addresses getaddrinfo gave, freed with the object.
struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The result of looking up a host: its addresses, or the status and reason
// why there are none.
struct Lookup {
  AddressList addresses;
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;
};

Lookup Resolve(const std::string& host, const std::string& service, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  Lookup lookup;
  const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (resolved == 0) {
    lookup.addresses.reset(found);
  } else {
    lookup.status = DeviceStatus::kNotFound;
    lookup.reason = "name not found: " + (resolved == EAI_SYSTEM ? SystemText(errno) : gai_strerror(resolved));
  }
  return lookup;
}

// getaddrinfo cannot be given a time limit, so a host name is looked up on a
// helper thread while this one waits until `deadline`.
Lookup LookUpName(const std::string& host, const std::string& service, SteadyClock::time_point deadline,
                  std::chrono::milliseconds timeout) {
  // Addresses of a family the machine has no address of would only fail to
  // connect.
  return LookUpBefore<Lookup>([host, service] { return Resolve(host, service, AI_ADDRCONFIG); }, host, deadline,
                              timeout);
}

// An IPv4 or IPv6 address needs no look-up, and connects whatever addresses
// the machine has (::1 on a machine with no global IPv6 address); anything
// else is a name to look up.
Lookup LookUp(const std::string& host, std::uint16_t port, SteadyClock::time_point deadline,
              std::chrono::milliseconds timeout) {
  const std::string service = std::to_string(port);
  Lookup numeric = Resolve(host, service, AI_NUMERICHOST);
  if (numeric.addresses) return numeric;
  return LookUpName(host, service, deadline, timeout);
}

struct Attempt {
  UniqueFd socket;
  int error = 0;
};

// One address: a non-blocking connect, waited for until `deadline`.
Attempt ConnectTo(const addrinfo& address, SteadyClock::time_point deadline) {
  Attempt attempt;
  attempt.socket.reset(socket(address.ai_family, address.ai_socktype, address.ai_protocol));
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
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  if (!WaitForDescriptor(fd, WaitFor::kWritable, left).writable) {
    attempt.error = ETIMEDOUT;
    return attempt;
  }
  socklen_t length = sizeof attempt.error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &attempt.error, &length) != 0) attempt.error = errno;
  return attempt;
}

// How a failed connection is explained: the system's text, and for a time-out
// how long we waited.
std::string ConnectFailureReason(int error, std::chrono::milliseconds timeout) {
  std::string reason = SystemText(error);
  if (error == ETIMEDOUT) reason += NoAnswerWithin(timeout);
  return reason;
}

}  // namespace

ConnectedSocket ConnectTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  const Lookup lookup = LookUp(host, port, deadline, timeout);
  if (!lookup.addresses) return ConnectFailure(lookup.status, lookup.reason);
  int error = ETIMEDOUT;
  UniqueFd connected;
  for (const addrinfo* address = lookup.addresses.get(); address != nullptr && SteadyClock::now() < deadline;
       address = address->ai_next) {
    Attempt attempt = ConnectTo(*address, deadline);
    error = attempt.error;
    if (error == 0) {
      connected = std::move(attempt.socket);
      break;
    }
  }
  if (!connected.valid()) return ConnectFailure(StatusFromErrno(error), ConnectFailureReason(error, timeout));

  const int on = 1;
  setsockopt(connected.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(connected.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  std::optional<InterruptibleWait> wait = InterruptibleWait::Create();
  if (!wait) return ConnectFailure(DeviceStatus::kFailed, SystemText(errno));
  ConnectedSocket result;
  result.socket = std::make_unique<PosixNetSocket>(std::move(connected), std::move(*wait));
  return result;
}

}  // namespace trelvani
