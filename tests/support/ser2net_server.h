// The port server ser2net, started for a test (or a benchmark) on 127.0.0.1
// with a free TCP port, serving one device (a pseudo-terminal's slave), and
// stopped when the object goes. Its configuration and its messages stay in a
// folder of its own, removed with it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace trelvani::testing {

// A TCP port on 127.0.0.1 that nothing listens on right now.
inline std::uint16_t FreeTcpPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool found = bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(probe);
  if (!found) throw std::runtime_error("no free TCP port on 127.0.0.1");
  return ntohs(address.sin_port);
}

class Ser2netServer {
 public:
  enum class Mode { kRfc2217, kRawTcp };

  // The installed program, or "" when there is none (make deps installs it:
  // a test that needs it fails without it, a benchmark skips its runs).
  static std::string Program() {
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"}) {
      if (access(path, X_OK) == 0) return path;
    }
    return "";
  }

  // Starts ser2net on `device` and returns once it listens. `options` are
  // lines of its connection's options ("chardelay: false"). Throws
  // std::runtime_error when it is not installed, cannot be started or does
  // not listen within 5 s.
  Ser2netServer(const std::string& device, Mode mode, const std::vector<std::string>& options = {})
      : mode_(mode), port_(FreeTcpPort()) {
    if (Program().empty()) throw std::runtime_error("ser2net is not installed (make deps installs it)");
    char pattern[] = "/tmp/trelvani-ser2net-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    WriteConfiguration(device, options);
    Start();
    if (!WaitUntilListening()) {
      Stop();
      throw std::runtime_error("ser2net did not listen on port " + std::to_string(port_) + ": " + Messages());
    }
  }
  Ser2netServer(const Ser2netServer&) = delete;
  Ser2netServer& operator=(const Ser2netServer&) = delete;
  ~Ser2netServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::uint16_t Port() const { return port_; }
  // The port name that reaches the device through this server.
  std::string PortName() const {
    return (mode_ == Mode::kRfc2217 ? "rfc2217://127.0.0.1:" : "tcp://127.0.0.1:") + std::to_string(port_);
  }
  std::string Messages() const {
    std::ifstream in(folder_ / "messages");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Ends the server at once (SIGKILL): its connections drop.
  void Kill() { End(SIGKILL); }
  // Ends the server (SIGTERM, then SIGKILL after 5 s); harmless when it has ended.
  void Stop() { End(SIGTERM); }

 private:
  void WriteConfiguration(const std::string& device, const std::vector<std::string>& options) const {
    std::ofstream config(folder_ / "ser2net.yaml");
    config << "connection: &trelvani\n"
           << "  accepter: " << (mode_ == Mode::kRfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << "127.0.0.1," << port_
           << "\n"
           << "  connector: serialdev," << device << ",9600n81,local\n"
           << "  options:\n"
           << "    kickolduser: true\n";
    for (const std::string& option : options) config << "    " << option << "\n";
  }

  void Start() {
    const std::string program = Program();
    const std::string config = (folder_ / "ser2net.yaml").string();
    const std::string pidFile = (folder_ / "ser2net.pid").string();
    const std::string messages = (folder_ / "messages").string();
    // -n: stay in the foreground; -u: no UUCP lock files, which would need /var/lock.
    std::vector<std::string> arguments = {program, "-n", "-u", "-P", pidFile, "-c", config};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + program);
  }

  // The kernel's table of TCP sockets lists ours as listening (state 0A).
  bool Listening() const {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port_);
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
      if (line.find(wanted) != std::string::npos) return true;
    }
    return false;
  }

  bool WaitUntilListening() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Listening()) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void End(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
  }

  Mode mode_;
  std::uint16_t port_;
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

// How a test names the kind of server: in its name and where a failure shows
// the parameter.
inline void PrintTo(Ser2netServer::Mode mode, std::ostream* out) {
  *out << (mode == Ser2netServer::Mode::kRfc2217 ? "Rfc2217" : "RawTcp");
}

}  // namespace trelvani::testing
