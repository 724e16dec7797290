// A listening socket on 127.0.0.1 that a test plays the port server on.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace trelvani::testing {

class LocalServer {
 public:
  // Listens on `port`, or on a free one for 0. A server that ends and starts
  // again on its port finds it free at once (SO_REUSEADDR), as a restarted
  // port server does.
  explicit LocalServer(int backlog = 1, std::uint16_t port = 0) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, backlog) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      close(listener_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  ~LocalServer() {
    CloseClient();
    close(listener_);
  }

  std::uint16_t Port() const { return port_; }

  // Takes the connection waiting (bounded); false when none came.
  bool Accept() {
    pollfd watched{listener_, POLLIN, 0};
    if (poll(&watched, 1, 5000) <= 0) return false;
    client_ = accept(listener_, nullptr, nullptr);
    return client_ >= 0;
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // What the client sent, until `count` bytes came, the client closed, or a
  // wait of `quiet` found nothing more.
  std::string Receive(std::size_t count, std::chrono::milliseconds quiet = std::chrono::seconds(5)) const {
    std::string received;
    char buffer[4096];
    pollfd watched{client_, POLLIN, 0};
    while (received.size() < count && poll(&watched, 1, static_cast<int>(quiet.count())) > 0) {
      const ssize_t got = recv(client_, buffer, std::min(sizeof buffer, count - received.size()), 0);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
  }
  // Sends `chunk` again and again, as fast as the client takes it, until
  // `stop` is set or the client is gone; never reads. For a server thread.
  void SendUntil(const std::string& chunk, const std::atomic<bool>& stop) const {
    pollfd watched{client_, POLLOUT, 0};
    std::size_t from = 0;  // a cut send goes on where it stopped
    while (!stop.load()) {
      if (poll(&watched, 1, 50) <= 0) continue;
      const ssize_t sent = send(client_, chunk.data() + from, chunk.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0 && errno != EAGAIN) return;
      if (sent > 0) from = (from + static_cast<std::size_t>(sent)) % chunk.size();
    }
  }
  void CloseClient() {
    if (client_ >= 0) close(client_);
    client_ = -1;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace trelvani::testing
