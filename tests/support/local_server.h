// A listening socket on 127.0.0.1 that a test plays the port server on. One
// implementation per platform (local_server_posix.cpp, local_server_win32.cpp),
// chosen by the build.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace trelvani::testing {

class LocalServer {
 public:
  // Listens on `port`, or on a free one for 0. A server that ends and starts
  // again on its port finds it free at once (SO_REUSEADDR), as a restarted
  // port server does. Throws std::runtime_error when it cannot listen.
  explicit LocalServer(int backlog = 1, std::uint16_t port = 0);
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  ~LocalServer();

  std::uint16_t Port() const { return port_; }

  // Takes the connection waiting (bounded); false when none came.
  bool Accept();
  void Send(const std::string& bytes) const;
  // What the client sent, until `count` bytes came, the client closed, or a
  // wait of `quiet` found nothing more.
  std::string Receive(std::size_t count, std::chrono::milliseconds quiet = std::chrono::seconds(5)) const;
  // Sends `chunk` again and again, as fast as the client takes it, until
  // `stop` is set or the client is gone; never reads. For a server thread.
  void SendUntil(const std::string& chunk, const std::atomic<bool>& stop) const;
  void CloseClient();

 private:
  struct Sockets;  // the platform's listener and client
  std::unique_ptr<Sockets> sockets_;
  std::uint16_t port_ = 0;
};

}  // namespace trelvani::testing
