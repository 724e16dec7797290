// The device side of a serial link for the end-to-end benchmarks: a
// pseudo-terminal pair whose slave is set raw before any reader opens it, so
// the reader under test and its baseline see the same binary line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace trelvani::bench {

using Clock = std::chrono::steady_clock;

class PtyPair {
 public:
  // Opens the pair and sets the slave raw (cfmakeraw). Throws
  // std::system_error when the system refuses.
  PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  // Closes both ends: a reader still on the slave sees a hang-up.
  ~PtyPair();

  // The benchmark plays the device on the master.
  int Master() const { return master_; }
  // The path a reader opens. The pair keeps a slave descriptor of its own
  // open, so the line keeps its settings between readers; it never reads it.
  const std::string& SlavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

// Writes every byte to `fd` in blocking writes of at most `chunk` bytes.
// A write that blocks past `deadline` is interrupted (SIGALRM): returns false
// then, or on a write error.
bool WriteAllBlocking(int fd, std::span<const std::uint8_t> bytes, std::size_t chunk, Clock::time_point deadline);

// Reads exactly `buffer.size()` bytes from `fd`, waiting (poll) at most until
// `deadline`. False on time-out, end of file or a read error.
bool ReadExactly(int fd, std::span<std::uint8_t> buffer, Clock::time_point deadline);

}  // namespace trelvani::bench
