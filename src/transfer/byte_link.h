// What a transfer needs of the port and of time, as two small interfaces, so
// that the protocols run the same on a serial port's worker, in the runner
// and against a test's fake peer (which lets its fake time pass on a read
// instead of sleeping).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace trelvani {

// The result of a read: how many bytes were stored, and whether the port is
// gone (then the count is 0 and `reason` says why).
struct LinkRead {
  std::size_t count = 0;
  bool lost = false;
  std::string reason;
};

// The result of a write: all bytes went out, or the port failed them (it hung
// up, or would not take them within its time) and `reason` says why.
struct LinkWrite {
  bool written = true;
  std::string reason;
};

// The other side of the transfer. Threads: one thread makes every call.
class ByteLink {
 public:
  virtual ~ByteLink() = default;
  // Writes every byte of `bytes`, in order.
  virtual LinkWrite Write(std::span<const std::uint8_t> bytes) = 0;
  // Stores at most `buffer.size()` bytes that arrived, waiting at most
  // `timeout` for the first; a count of 0 when none came in time. It may
  // return early with none (a wait cut short for a cancel).
  virtual LinkRead Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
};

}  // namespace trelvani
