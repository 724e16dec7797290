#include "port/loopback_device.h"

#include <algorithm>
#include <utility>

namespace trelvani {

DeviceOutcome LoopbackDevice::Configure(const Dcb&) {
  return {};
}

DeviceQueue LoopbackDevice::CheckQueue() {
  std::lock_guard lock(mutex_);
  DeviceQueue queue;
  queue.waiting = input_.size();
  queue.newLineErrors = std::exchange(overrun_, false);
  queue.breakReceived = std::exchange(breakArrived_, false);
  return queue;
}

DeviceRead LoopbackDevice::Read(std::span<std::uint8_t> buffer) {
  std::lock_guard lock(mutex_);
  DeviceRead read;
  read.count = std::min(buffer.size(), input_.size());
  std::copy_n(input_.begin(), read.count, buffer.begin());
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(read.count));
  return read;
}

DeviceWrite LoopbackDevice::Write(std::span<const std::uint8_t> bytes) {
  DeviceWrite result;
  {
    std::lock_guard lock(mutex_);
    if (abandoned_) {
      result.status = DeviceStatus::kAbandoned;
      return result;
    }
    const std::size_t room = kInputCapacity - input_.size();
    const std::size_t taken = std::min(room, bytes.size());
    input_.insert(input_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    if (taken < bytes.size()) overrun_ = true;
  }
  readable_.notify_all();
  // Bytes lost to a full input went out all the same, as on a wire.
  result.count = bytes.size();
  return result;
}

ModemInputs LoopbackDevice::ReadInputs() {
  std::lock_guard lock(mutex_);
  return ModemInputs{.cts = rts_, .dsr = dtr_, .dcd = dtr_, .ri = false};
}

DeviceOutcome LoopbackDevice::SetRts(bool on) {
  DriveOutput(rts_, on);
  return {};
}

DeviceOutcome LoopbackDevice::SetDtr(bool on) {
  DriveOutput(dtr_, on);
  return {};
}

// The plug's input lines are its output lines: a change ends the reader's
// wait as a received byte does, so a script waiting for the line goes on at once.
void LoopbackDevice::DriveOutput(bool& line, bool on) {
  {
    std::lock_guard lock(mutex_);
    if (line == on) return;
    line = on;
    interrupted_ = true;
  }
  readable_.notify_all();
}

// The break arrives when it begins: a receiver sees the line drop at once.
DeviceOutcome LoopbackDevice::SetBreak(bool on) {
  std::lock_guard lock(mutex_);
  if (on && !breaking_) breakArrived_ = true;
  breaking_ = on;
  return {};
}

bool LoopbackDevice::WaitReadable(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  readable_.wait_for(lock, timeout, [this] { return !input_.empty() || cancelled_ || interrupted_; });
  interrupted_ = false;
  return !input_.empty() && !cancelled_;
}

void LoopbackDevice::InterruptWait() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  readable_.notify_all();
}

void LoopbackDevice::CancelWait() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    abandoned_ = true;
  }
  readable_.notify_all();
}

void LoopbackDevice::AbandonWrites() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
}

}  // namespace trelvani
