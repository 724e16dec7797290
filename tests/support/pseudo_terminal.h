// A pseudo-terminal pair for the port tests: the program opens the slave by
// its path as it would open a serial port, and the test plays the device on
// the master side. The test keeps its own descriptor of the slave too, to look
// at the terminal settings the port gave it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/byte_values.h"

namespace trelvani::testing {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    char name[256];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // A program the test starts holds no end of the terminal: closing the
    // master must hang it up.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() {
    CloseMaster();
    close(slave_);
  }

  // The line as a device's is: raw, so that what the test reads back of it is
  // every byte as sent, whatever settings a program gives the terminal back
  // when it closes.
  void MakeSlaveRaw() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave_, TCSANOW, &settings);
  }

  const std::string& path() const { return path_; }
  int slave() const { return slave_; }

  // Makes `link` lead to this terminal, replacing at once whatever it led
  // to: a device plugged in under a name that stays (/dev/serial/by-id).
  void LinkAs(const std::string& link) const {
    const std::string fresh = link + ".new";
    unlink(fresh.c_str());
    if (symlink(path_.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0) {
      throw std::runtime_error("cannot link " + link + " to " + path_);
    }
  }

  // The device hangs up: the slave side sees the end of the terminal.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // The device sends `bytes`; waits (bounded) while the terminal's buffer is full.
  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = write(master_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      } else if (!WaitFor(POLLOUT, std::chrono::seconds(5))) {
        throw std::runtime_error("the pseudo-terminal does not take more bytes");
      }
    }
  }

  // The device sends what the terminal takes now, without waiting; returns
  // how many bytes that was.
  std::size_t SendWhatFits(std::string_view bytes) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    return written > 0 ? static_cast<std::size_t>(written) : 0;
  }

  // The bytes the device sent that nobody read, taken through the test's own
  // descriptor of the slave once the program that had the port is gone: they
  // stay queued for as long as one descriptor keeps the terminal open.
  std::string UnreadInput() {
    fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
    std::string unread;
    // Bytes still on their way from the master arrive as room is made.
    for (int quiet = 0; quiet < 20;) {
      char buffer[4096];
      const ssize_t got = read(slave_, buffer, sizeof buffer);
      if (got > 0) {
        unread.append(buffer, static_cast<std::size_t>(got));
        quiet = 0;
      } else {
        ++quiet;
        usleep(10000);
      }
    }
    return unread;
  }

  // What the device receives: up to `count` bytes, waiting at most `limit`
  // for them.
  std::string Receive(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (received.size() < count) {
      char buffer[4096];
      const ssize_t got = read(master_, buffer, std::min(sizeof buffer, count - received.size()));
      if (got > 0) {
        received.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !WaitFor(POLLIN, left)) break;
    }
    return received;
  }

  // True when the device side has bytes to read right now (an echo, say).
  bool DeviceHasInput() const {
    pollfd watched{master_, POLLIN, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
  }

  termios SlaveSettings() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return settings;
  }

 private:
  bool WaitFor(short events, std::chrono::milliseconds limit) const {
    pollfd watched{master_, events, 0};
    return poll(&watched, 1, static_cast<int>(limit.count())) > 0;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace trelvani::testing
