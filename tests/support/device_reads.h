// Reading a device as the worker does, for the device tests: wait, read what
// is there, until enough came or a wait of a few seconds found nothing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "port/serial_device.h"

namespace trelvani::testing {

// Up to `count` bytes from `device`; a read that fails ends it (and the test fails).
inline std::string ReadFromDevice(SerialDevice& device, std::size_t count) {
  std::string received;
  std::uint8_t buffer[1024];
  while (received.size() < count && device.WaitReadable(std::chrono::seconds(5))) {
    const DeviceRead read = device.Read(buffer);
    EXPECT_EQ(read.status, DeviceStatus::kOk) << read.reason;
    if (read.status != DeviceStatus::kOk) break;
    received.append(reinterpret_cast<const char*>(buffer), read.count);
  }
  return received;
}

}  // namespace trelvani::testing
