/*
 * Send only copies into a fixed buffer; every direct write or line change empties it through Flush
 * first, so the port gets everything in call order.
 */
#include "link/step_writes.h"

#include <algorithm>

namespace trelvani {

EnginePort::RESULT StepWrites::WriteByte(std::uint8_t byte) {
  return WriteBytes(std::span(&byte, 1));
}

EnginePort::RESULT StepWrites::WriteBytes(std::span<const std::uint8_t> bytes) {
  Flush();
  return port_.WriteBytes(bytes);
}

void StepWrites::Send(MainWindowChannel& channel, std::span<const std::uint8_t> bytes) {
  channel_ = &channel;
  while (!bytes.empty()) {
    // A full buffer is let out only when more bytes follow: 5000 bytes into an empty one send 4096
    // and leave 904.
    if (count_ == kCapacity) Flush();
    const std::size_t taken = std::min(bytes.size(), kCapacity - count_);
    std::copy_n(bytes.begin(), taken, gathered_.begin() + static_cast<std::ptrdiff_t>(count_));
    count_ += taken;
    bytes = bytes.subspan(taken);
  }
}

EnginePort::RESULT StepWrites::SetRts(bool on) {
  Flush();
  return port_.SetRts(on);
}

EnginePort::RESULT StepWrites::SetDtr(bool on) {
  Flush();
  return port_.SetDtr(on);
}

EnginePort::RESULT StepWrites::SetBreak(bool on) {
  Flush();
  return port_.SetBreak(on);
}

void StepWrites::Flush() {
  // This also guards `channel_`, which is null until the first Send.
  if (count_ == 0) return;
  port_.Send(*channel_, std::span(gathered_.data(), count_));
  count_ = 0;
}

}  // namespace trelvani
