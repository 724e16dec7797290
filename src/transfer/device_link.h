// A transfer's link over an open serial device (a serial port, a
// pseudo-terminal, a network port): reads wait in the device's own wait, so
// the device's InterruptWait or CancelWait cuts a read short for a cancel.
#pragma once

#include <functional>

#include "port/serial_device.h"
#include "transfer/byte_link.h"

namespace trelvani {

class DeviceLink final : public ByteLink {
 public:
  // `onReceived` gets every byte read, the protocol's included, for a caller
  // that records the traffic; it may be empty. Threads: the transfer's.
  explicit DeviceLink(SerialDevice& device, std::function<void(std::span<const std::uint8_t>)> onReceived = {})
      : device_(device), onReceived_(std::move(onReceived)) {}

  LinkWrite Write(std::span<const std::uint8_t> bytes) override;
  LinkRead Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;

 private:
  LinkRead Take(std::span<std::uint8_t> buffer);

  SerialDevice& device_;
  std::function<void(std::span<const std::uint8_t>)> onReceived_;
};

}  // namespace trelvani
