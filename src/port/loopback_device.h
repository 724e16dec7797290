// The built-in loopback plug: a port with its output wired to its input and
// its modem lines wired as a null-modem cable would wire them, so every
// script can be tried without hardware.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>

#include "port/serial_device.h"

namespace trelvani {

// The port name that opens the loopback plug instead of a device.
inline constexpr std::string_view kLoopbackPortName = "loopback";

// Every byte written comes back as received on the reads that follow (never
// inside the write). RTS drives CTS, DTR drives DSR and DCD, RI stays off;
// every line starts off. A break sent arrives as a break received, reported
// by the next CheckQueue (not as a line error). Like a real port, its
// input holds 64 KiB: bytes written while it is full are lost and reported as
// an overrun line error. A write never waits; once writes are abandoned they
// take nothing.
//
// Threads: every operation may be called from any thread.
class LoopbackDevice final : public SerialDevice {
 public:
  static constexpr std::size_t kInputCapacity = 0x10000;

  DeviceOutcome Configure(const Dcb& dcb) override;
  DeviceQueue CheckQueue() override;
  DeviceRead Read(std::span<std::uint8_t> buffer) override;
  DeviceWrite Write(std::span<const std::uint8_t> bytes) override;
  ModemInputs ReadInputs() override;
  DeviceOutcome SetRts(bool on) override;
  DeviceOutcome SetDtr(bool on) override;
  InputChangeReport InputChanges() const override { return InputChangeReport::kWakesWait; }
  DeviceOutcome SetBreak(bool on) override;
  bool WaitReadable(std::chrono::milliseconds timeout) override;
  void InterruptWait() override;
  void CancelWait() override;
  void AbandonWrites() override;

 private:
  void DriveOutput(bool& line, bool on);

  std::mutex mutex_;
  std::condition_variable readable_;
  std::deque<std::uint8_t> input_;
  bool rts_ = false;
  bool dtr_ = false;
  bool breaking_ = false;
  bool breakArrived_ = false;
  bool overrun_ = false;
  bool cancelled_ = false;
  bool interrupted_ = false;  // ends one wait
  bool abandoned_ = false;
};

}  // namespace trelvani
