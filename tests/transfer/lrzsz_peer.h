// lrzsz's programs (sx, rx, sb, rb) as the other end of a transfer whose
// port is a pseudo-terminal. For the tests and the benchmark, on POSIX
// systems.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace trelvani::testing {

// The port and the peer's end of the line: a pseudo-terminal whose slave the
// transfer opens by its path as a serial port, and a socket the peer program
// gets as its stdin and stdout, joined by a thread that copies the bytes
// both ways as a cable would.
//
// Why not a terminal for the peer too: lrzsz empties its terminal's queues
// right after each ACK it sends and when it ends (tcflush), which on a
// pseudo-terminal, having no line time, throws away now and then a block
// sent at once, or the last ACK before the other side read it. Each such loss
// costs a 5 s time-out (lrzsz's own sx to rx took 96 s for 1 MiB so), or the
// last ACK for good. On a socket lrzsz's tcflush does nothing, and the
// transfer under test still runs on a pseudo-terminal.
class PeerLine {
 public:
  PeerLine() {
    char name[256];
    if (openpty(&ourMaster_, &ourSlave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    fcntl(ourMaster_, F_SETFD, FD_CLOEXEC);
    fcntl(ourSlave_, F_SETFD, FD_CLOEXEC);
    path_ = name;
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) throw std::runtime_error("socketpair failed");
    peerEnd_ = sockets[0];
    ourEnd_ = sockets[1];
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    copier_ = std::thread([this] { Copy(); });
  }
  PeerLine(const PeerLine&) = delete;
  PeerLine& operator=(const PeerLine&) = delete;
  ~PeerLine() {
    const char stop = 1;
    (void)!write(stop_[1], &stop, 1);
    copier_.join();
    for (const int fd : {ourMaster_, ourSlave_, peerEnd_, ourEnd_, stop_[0], stop_[1]}) close(fd);
  }

  // The slave the transfer opens as its port.
  const std::string& PortPath() const { return path_; }
  // The socket the peer program gets as its stdin and stdout.
  int PeerSide() const { return peerEnd_; }

 private:
  // Copies whatever the terminal's master or the socket reads to the other
  // until stopped.
  void Copy() {
    pollfd watched[3] = {{ourMaster_, POLLIN, 0}, {ourEnd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    for (;;) {
      if (poll(watched, 3, -1) < 0) continue;
      if (watched[2].revents != 0) return;
      for (const auto& [from, to] : {std::pair{0, ourEnd_}, std::pair{1, ourMaster_}}) {
        if ((watched[from].revents & POLLIN) == 0) continue;
        char buffer[4096];
        const ssize_t got = read(watched[from].fd, buffer, sizeof buffer);
        for (ssize_t sent = 0; got > 0 && sent < got;) {
          const ssize_t written = write(to, buffer + sent, static_cast<std::size_t>(got - sent));
          if (written <= 0) break;
          sent += written;
        }
      }
    }
  }

  int ourMaster_ = -1;
  int ourSlave_ = -1;  // kept open, so that the terminal lives while the port is closed
  int peerEnd_ = -1;   // the peer program's stdin and stdout
  int ourEnd_ = -1;
  int stop_[2] = {-1, -1};
  std::string path_;
  std::thread copier_;
};

// One lrzsz program running; killed if the test ends before it does.
class LrzszPeer {
 public:
  static bool Installed() { return access("/usr/bin/sx", X_OK) == 0 && access("/usr/bin/rb", X_OK) == 0; }

  // Starts `arguments` (the program first, found on PATH) in `folder` with
  // the peer's end of `line` as stdin and stdout; stderr is discarded.
  LrzszPeer(const PeerLine& line, const std::vector<std::string>& arguments, const std::string& folder)
      : LrzszPeer(line.PeerSide(), arguments, folder) {}

  // The same with the descriptor `stdio` as stdin and stdout.
  LrzszPeer(int stdio, const std::vector<std::string>& arguments, const std::string& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdio, 0);
    posix_spawn_file_actions_adddup2(&actions, stdio, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + arguments[0]);
  }
  LrzszPeer(const LrzszPeer&) = delete;
  LrzszPeer& operator=(const LrzszPeer&) = delete;
  ~LrzszPeer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The program's exit status once it ends, within `limit`; -1 when it did
  // not end (it is killed then) or was killed.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto giveUpAt = std::chrono::steady_clock::now() + limit;
    while (!Ended()) {
      if (std::chrono::steady_clock::now() >= giveUpAt) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }

  // Without waiting: true once the program has ended (Wait then gives its
  // status at once). For a test whose thread must go on handling events
  // meanwhile, as a window's must.
  bool Ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace trelvani::testing
