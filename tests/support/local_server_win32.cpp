// The local server on Winsock: started by the server itself, which holds it
// until its sockets are closed.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "support/local_server.h"

namespace trelvani::testing {

// Ties Winsock's lifetime to the sockets. `sockets_` is built before the server's constructor body
// and destroyed after its destructor body, so WSACleanup follows the closesocket calls, also when
// the constructor throws because it cannot listen. If WSAStartup itself fails, ~Sockets does not
// run and no cleanup goes unmatched.
struct LocalServer::Sockets {
  Sockets() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("Winsock does not start");
  }
  ~Sockets() { WSACleanup(); }
  SOCKET listener = INVALID_SOCKET;
  SOCKET client = INVALID_SOCKET;
};

namespace {

// Waits at most `timeout` until `socket` is readable (or writable).
bool Ready(SOCKET socket, bool writable, std::chrono::milliseconds timeout) {
  WSAPOLLFD watched{socket, static_cast<short>(writable ? POLLWRNORM : POLLRDNORM), 0};
  return WSAPoll(&watched, 1, static_cast<INT>(timeout.count())) > 0;
}

// Winsock takes lengths as int; capping at INT_MAX keeps a larger size from turning negative.
int CallSize(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

LocalServer::LocalServer(int backlog, std::uint16_t port) : sockets_(std::make_unique<Sockets>()) {
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  const BOOL reuse = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  int length = sizeof address;
  // `length` goes in as the size of `address` and comes back from getsockname as the size written;
  // `address` then holds the real port, also when 0 was asked for.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, backlog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Closed here because the listener is not yet in `sockets_` and no destructor runs after the
    // throw.
    closesocket(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  sockets_->listener = listener;
  port_ = ntohs(address.sin_port);
}

LocalServer::~LocalServer() {
  CloseClient();
  closesocket(sockets_->listener);
}

bool LocalServer::Accept() {
  // Waiting first bounds the call to five seconds, as accept alone would block until a client
  // came.
  if (!Ready(sockets_->listener, false, std::chrono::seconds(5))) return false;
  sockets_->client = accept(sockets_->listener, nullptr, nullptr);
  return sockets_->client != INVALID_SOCKET;
}

void LocalServer::Send(const std::string& bytes) const {
  ASSERT_EQ(send(sockets_->client, bytes.data(), CallSize(bytes.size()), 0), CallSize(bytes.size()));
}

std::string LocalServer::Receive(std::size_t count, std::chrono::milliseconds quiet) const {
  std::string received;
  char buffer[4096];
  while (received.size() < count && Ready(sockets_->client, false, quiet)) {
    // The smaller of the buffer and the missing bytes, so the result never exceeds `count` and any
    // surplus stays queued for the next call.
    const int got = recv(sockets_->client, buffer, CallSize(std::min(sizeof buffer, count - received.size())), 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

void LocalServer::SendUntil(const std::string& chunk, const std::atomic<bool>& stop) const {
  // Winsock has no send flag for "do not wait": the client socket waits no
  // more from now on.
  u_long nonBlocking = 1;
  ioctlsocket(sockets_->client, FIONBIO, &nonBlocking);
  std::size_t from = 0;  // a cut send goes on where it stopped
  while (!stop.load()) {
    if (!Ready(sockets_->client, true, std::chrono::milliseconds(50))) continue;
    const int sent = send(sockets_->client, chunk.data() + from, CallSize(chunk.size() - from), 0);
    // WSAEWOULDBLOCK only means that the buffer filled up after the wait, so the loop tries again;
    // other errors end it.
    if (sent == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return;
    // With a chunk of 10 bytes and `from` at 6, sending 4 gives 10 % 10 = 0 and the chunk starts
    // over.
    if (sent > 0) from = (from + static_cast<std::size_t>(sent)) % chunk.size();
  }
}

void LocalServer::CloseClient() {
  if (sockets_->client != INVALID_SOCKET) closesocket(sockets_->client);
  // Marks the client as gone, so a second call, such as the destructor's, closes nothing.
  sockets_->client = INVALID_SOCKET;
}

}  // namespace trelvani::testing
