/*
 * Records each write and line change before looking at whether the port is open, so a test also
 * sees the attempts that failed, and one mutex lets a test thread read or switch the port while
 * another thread drives it.
 */
#include "support/fake_port.h"

namespace trelvani::testing {

void FakePort::SetOpen(bool open) {
  std::lock_guard lock(mutex_);
  open_ = open;
}

EnginePort::RESULT FakePort::WriteByte(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  written_.push_back(byte);
  return open_ ? RESULT_OK : RESULT_FAILED;
}

EnginePort::RESULT FakePort::SetRts(bool on) {
  std::lock_guard lock(mutex_);
  rtsCalls_.push_back(on);
  return open_ ? RESULT_OK : RESULT_FAILED;
}

EnginePort::RESULT FakePort::SetDtr(bool on) {
  std::lock_guard lock(mutex_);
  lineCalls_.push_back(on ? "DTR ON" : "DTR OFF");
  return open_ ? RESULT_OK : RESULT_FAILED;
}

EnginePort::RESULT FakePort::SetBreak(bool on) {
  std::lock_guard lock(mutex_);
  lineCalls_.push_back(on ? "BREAK ON" : "BREAK OFF");
  return open_ ? RESULT_OK : RESULT_FAILED;
}

// Hands out a copy made under the lock, so later calls do not change what the caller holds.
std::vector<std::string> FakePort::LineCalls() const {
  std::lock_guard lock(mutex_);
  return lineCalls_;
}

std::vector<std::uint8_t> FakePort::WrittenBytes() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::vector<bool> FakePort::RtsCalls() const {
  std::lock_guard lock(mutex_);
  return rtsCalls_;
}

}  // namespace trelvani::testing
