/*
 * Plays the server end of one TCP connection at a time, with poll bounding the waits so that a
 * silent client cannot hang a test. The constructor leaves a listening socket, Accept puts a
 * client beside it, and sending and receiving work on that client. Accept must therefore have
 * succeeded before either is used.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "support/local_server.h"

namespace trelvani::testing {

struct LocalServer::Sockets {
  int listener = -1;
  int client = -1;
};

LocalServer::LocalServer(int backlog, std::uint16_t port) : sockets_(std::make_unique<Sockets>()) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int reuse = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  socklen_t length = sizeof address;
  // getsockname writes the bound address back into `address`, so a request for port 0 ends with
  // the port the system picked.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, backlog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The destructor does not run when a constructor throws, so the listener is closed here.
    close(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  sockets_->listener = listener;
  port_ = ntohs(address.sin_port);
}

LocalServer::~LocalServer() {
  CloseClient();
  close(sockets_->listener);
}

bool LocalServer::Accept() {
  pollfd watched{sockets_->listener, POLLIN, 0};
  if (poll(&watched, 1, 5000) <= 0) return false;
  sockets_->client = accept(sockets_->listener, nullptr, nullptr);
  return sockets_->client >= 0;
}

void LocalServer::Send(const std::string& bytes) const {
  // Without MSG_NOSIGNAL, writing to a client that is gone would raise SIGPIPE and end the test
  // process.
  ASSERT_EQ(send(sockets_->client, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

std::string LocalServer::Receive(std::size_t count, std::chrono::milliseconds quiet) const {
  std::string received;
  char buffer[4096];
  pollfd watched{sockets_->client, POLLIN, 0};
  while (received.size() < count && poll(&watched, 1, static_cast<int>(quiet.count())) > 0) {
    // Asks for no more than is still missing: for a count of 5000, at most 4096 and then the rest,
    // leaving later bytes queued for the next call.
    const ssize_t got = recv(sockets_->client, buffer, std::min(sizeof buffer, count - received.size()), 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

void LocalServer::SendUntil(const std::string& chunk, const std::atomic<bool>& stop) const {
  pollfd watched{sockets_->client, POLLOUT, 0};
  std::size_t from = 0;  // a cut send goes on where it stopped
  while (!stop.load()) {
    if (poll(&watched, 1, 50) <= 0) continue;
    // MSG_DONTWAIT keeps a partly full buffer from blocking the call, so `stop` is looked at again
    // soon.
    const ssize_t sent = send(sockets_->client, chunk.data() + from, chunk.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN) return;
    if (sent > 0) from = (from + static_cast<std::size_t>(sent)) % chunk.size();
  }
}

void LocalServer::CloseClient() {
  if (sockets_->client >= 0) close(sockets_->client);
  sockets_->client = -1;
}

}  // namespace trelvani::testing
