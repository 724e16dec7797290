// TCP connections on Windows with Winsock: GetAddrInfoW for IPv4 and IPv6 (a
// host name looked up on a helper thread, as on POSIX systems, so that the
// look-up counts against the connect limit), a non-blocking connect bounded
// with select, and a wait another thread can end early: the socket's event
// (WSAEventSelect) waited for beside the wait's own events.
//
// Winsock is started by each socket and each connect (and by each look-up's
// helper thread, which may outlive both) and cleaned up when they end:
// WSAStartup counts its callers, so the library stays up while any of them
// needs it and no state of ours is shared between them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <thread>
#include <utility>

#include "platform/event_win32.h"
#include "platform/interruptible_wait_win32.h"
#include "platform/system_error_win32.h"
#include "platform/wide_text_win32.h"
#include "port/network/connect_limit.h"
#include "port/network/net_socket.h"

namespace trelvani {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Winsock, started for as long as the object lives.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    error_ = WSAStartup(MAKEWORD(2, 2), &data);
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  ~WinsockSession() {
    if (error_ == 0) WSACleanup();
  }
  // 0, or why Winsock could not start.
  int error() const { return error_; }

 private:
  int error_;
};

// Owns one socket and closes it when destroyed.
class UniqueSocket {
 public:
  explicit UniqueSocket(SOCKET socket = INVALID_SOCKET) : socket_(socket) {}
  UniqueSocket(UniqueSocket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  UniqueSocket& operator=(UniqueSocket&& other) noexcept {
    std::swap(socket_, other.socket_);
    return *this;
  }
  UniqueSocket(const UniqueSocket&) = delete;
  UniqueSocket& operator=(const UniqueSocket&) = delete;
  ~UniqueSocket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  SOCKET get() const { return socket_; }
  bool valid() const { return socket_ != INVALID_SOCKET; }

 private:
  SOCKET socket_;
};

DWORD LastSocketError() {
  return static_cast<DWORD>(WSAGetLastError());
}

// A connection that fails once it is established is as good as closed.
SocketTransfer TransferFailure(DWORD error) {
  SocketTransfer failure;
  failure.status = DeviceStatus::kGone;
  failure.reason = SystemErrorText(error);
  return failure;
}

// One call moves at most this much: send and recv count in int.
int CallSize(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

timeval TimevalOf(std::chrono::milliseconds time) {
  const long long milliseconds = std::max<long long>(time.count(), 0);
  return {static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000 * 1000)};
}

// What select finds on `socket` within `timeout`. A failed connect shows in
// the exception set, an error or the peer's close as readable.
struct Selected {
  bool readable = false;
  bool writable = false;
  bool failed = false;
};

Selected Select(SOCKET socket, bool toReceive, bool toSend, std::chrono::milliseconds timeout) {
  fd_set reading, writing, failing;
  FD_ZERO(&reading);
  FD_ZERO(&writing);
  FD_ZERO(&failing);
  if (toReceive) FD_SET(socket, &reading);
  if (toSend) FD_SET(socket, &writing);
  FD_SET(socket, &failing);
  timeval limit = TimevalOf(timeout);
  Selected found;
  if (select(0, &reading, &writing, &failing, &limit) <= 0) return found;
  found.readable = FD_ISSET(socket, &reading) != 0;
  found.writable = FD_ISSET(socket, &writing) != 0;
  found.failed = FD_ISSET(socket, &failing) != 0;
  return found;
}

class Win32NetSocket final : public NetSocket {
 public:
  Win32NetSocket(UniqueSocket socket, Event readEvent, InterruptibleWait wait)
      : socket_(std::move(socket)), readEvent_(std::move(readEvent)), wait_(std::move(wait)) {}

  SocketTransfer Send(std::span<const std::uint8_t> bytes) override {
    SocketTransfer sent;
    const int count = send(socket_.get(), reinterpret_cast<const char*>(bytes.data()), CallSize(bytes.size()), 0);
    if (count != SOCKET_ERROR) {
      sent.count = static_cast<std::size_t>(count);
    } else if (const DWORD error = LastSocketError(); error != WSAEWOULDBLOCK) {
      return TransferFailure(error);
    }
    return sent;
  }

  SocketTransfer Receive(std::span<std::uint8_t> buffer) override {
    SocketTransfer received;
    if (buffer.empty()) return received;
    const int count = recv(socket_.get(), reinterpret_cast<char*>(buffer.data()), CallSize(buffer.size()), 0);
    if (count > 0) {
      received.count = static_cast<std::size_t>(count);
    } else if (count == 0) {
      received.status = DeviceStatus::kGone;
      received.reason = "the port server closed the connection";
    } else if (const DWORD error = LastSocketError(); error != WSAEWOULDBLOCK) {
      return TransferFailure(error);
    }
    return received;
  }

  std::size_t Waiting() override {
    u_long waiting = 0;
    if (ioctlsocket(socket_.get(), FIONREAD, &waiting) != 0) return 0;
    return waiting;
  }

  SocketReady WaitForTransfer(bool toReceive, bool toSend, std::chrono::milliseconds timeout) override {
    if (!toReceive && !toSend) {
      // select takes no empty set: the time just passes, as the caller asked.
      std::this_thread::sleep_for(timeout);
      return {};
    }
    const Selected found = Select(socket_.get(), toReceive, toSend, timeout);
    return {found.readable || found.failed, found.writable || found.failed};
  }

  // The socket's event is set when bytes or the peer's close arrive, and
  // only then: bytes that came before the last look are looked for first.
  bool WaitReadable(std::chrono::milliseconds timeout) override {
    const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
    for (;;) {
      if (wait_.Cancelled()) return false;
      const Selected now = Select(socket_.get(), true, false, std::chrono::milliseconds(0));
      if (now.readable || now.failed) return true;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (left.count() <= 0 || !wait_.Wait(readEvent_.get(), left)) return false;
      WSANETWORKEVENTS events;  // taken only to reset the event
      WSAEnumNetworkEvents(socket_.get(), readEvent_.get(), &events);
    }
  }
  void InterruptWait() override { wait_.Interrupt(); }
  void CancelWait() override { wait_.Cancel(); }

 private:
  WinsockSession session_;  // outlives the socket: destroyed last
  UniqueSocket socket_;
  Event readEvent_;
  InterruptibleWait wait_;
};

// The addresses GetAddrInfoW gave, freed with the object.
struct AddressListDeleter {
  void operator()(ADDRINFOW* list) const { FreeAddrInfoW(list); }
};
using AddressList = std::unique_ptr<ADDRINFOW, AddressListDeleter>;

// The result of looking up a host: its addresses, or the status and reason
// why there are none.
struct Lookup {
  AddressList addresses;
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;
};

Lookup Resolve(const std::string& host, const std::string& service, int flags) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  ADDRINFOW* found = nullptr;
  Lookup lookup;
  const int resolved = GetAddrInfoW(WideFromUtf8(host).c_str(), WideFromUtf8(service).c_str(), &hints, &found);
  if (resolved == 0) {
    lookup.addresses.reset(found);
  } else {
    lookup.status = DeviceStatus::kNotFound;
    lookup.reason = "name not found: " + SystemErrorText(static_cast<DWORD>(resolved));
  }
  return lookup;
}

// An IPv4 or IPv6 address needs no look-up; anything else is a name, looked
// up on a helper thread with Winsock started for itself, since it may go on
// after the connect has given up.
Lookup LookUp(const std::string& host, std::uint16_t port, SteadyClock::time_point deadline,
              std::chrono::milliseconds timeout) {
  const std::string service = std::to_string(port);
  Lookup numeric = Resolve(host, service, AI_NUMERICHOST);
  if (numeric.addresses) return numeric;
  return LookUpBefore<Lookup>(
      [host, service] {
        const WinsockSession session;
        // Addresses of a family the machine has no address of would only
        // fail to connect.
        return Resolve(host, service, AI_ADDRCONFIG);
      },
      host, deadline, timeout);
}

struct Attempt {
  UniqueSocket socket;
  DWORD error = ERROR_SUCCESS;
};

// The error a connect that select found ended with.
DWORD ConnectError(SOCKET socket) {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
    return LastSocketError();
  }
  return static_cast<DWORD>(error);
}

// One address: a non-blocking connect, waited for until `deadline`.
Attempt ConnectTo(const ADDRINFOW& address, SteadyClock::time_point deadline) {
  Attempt attempt;
  // Not inherited by programs this one starts.
  attempt.socket = UniqueSocket(
      WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  const SOCKET socket = attempt.socket.get();
  u_long nonBlocking = 1;
  if (!attempt.socket.valid() || ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
    attempt.error = LastSocketError();
    return attempt;
  }
  if (connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return attempt;
  if (const DWORD error = LastSocketError(); error != WSAEWOULDBLOCK) {
    attempt.error = error;
    return attempt;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  const Selected found = Select(socket, false, true, left);
  if (found.failed) {
    attempt.error = ConnectError(socket);
  } else if (!found.writable) {
    attempt.error = WSAETIMEDOUT;
  }
  return attempt;
}

ConnectedSocket ConnectFailure(DWORD error) {
  return ConnectFailure(StatusFromWin32Error(error), SystemErrorText(error));
}

// How a failed connection is explained: the system's text, and for a time-out
// how long we waited.
std::string ConnectFailureReason(DWORD error, std::chrono::milliseconds timeout) {
  std::string reason = SystemErrorText(error);
  if (error == WSAETIMEDOUT) reason += NoAnswerWithin(timeout);
  return reason;
}

// The connected socket as the device uses it: small writes sent at once (no
// Nagle delay), dead peers found by keep-alives, and an event set when bytes
// or the peer's close arrive.
ConnectedSocket Prepare(UniqueSocket connected) {
  const BOOL on = TRUE;
  setsockopt(connected.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  setsockopt(connected.get(), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  Event readEvent;
  std::optional<InterruptibleWait> wait = InterruptibleWait::Create();
  if (!readEvent.valid() || !wait) return ConnectFailure(GetLastError());
  if (WSAEventSelect(connected.get(), readEvent.get(), FD_READ | FD_CLOSE) != 0)
    return ConnectFailure(LastSocketError());
  ConnectedSocket result;
  result.socket = std::make_unique<Win32NetSocket>(std::move(connected), std::move(readEvent), std::move(*wait));
  return result;
}

}  // namespace

ConnectedSocket ConnectTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  const WinsockSession session;
  if (session.error() != 0) return ConnectFailure(static_cast<DWORD>(session.error()));
  const Lookup lookup = LookUp(host, port, deadline, timeout);
  if (!lookup.addresses) return ConnectFailure(lookup.status, lookup.reason);
  DWORD error = WSAETIMEDOUT;
  UniqueSocket connected;
  for (const ADDRINFOW* address = lookup.addresses.get(); address != nullptr && SteadyClock::now() < deadline;
       address = address->ai_next) {
    Attempt attempt = ConnectTo(*address, deadline);
    error = attempt.error;
    if (error == ERROR_SUCCESS) {
      connected = std::move(attempt.socket);
      break;
    }
  }
  if (!connected.valid()) return ConnectFailure(StatusFromWin32Error(error), ConnectFailureReason(error, timeout));
  return Prepare(std::move(connected));
}

}  // namespace trelvani
