/*
 * Sorts port names by the same tests for opening, looking and retrying, so that the three agree on
 * which names belong to the network and which are local.
 */
#include "link/port_devices.h"

#include <memory>

#include "port/loopback_device.h"
#include "port/network/network_device.h"

namespace trelvani {
namespace {

constexpr std::chrono::milliseconds kLocalPortLookInterval{250};
constexpr std::chrono::milliseconds kNetworkPortLookInterval{1000};

}  // namespace

OpenedDevice OpenPortDevice(std::string_view name) {
  if (name == kLoopbackPortName) {
    OpenedDevice opened;
    opened.device = std::make_unique<LoopbackDevice>();
    return opened;
  }
  if (IsNetworkPortName(name)) return OpenNetworkDevice(name);
  return OpenSerialDevice(name);
}

bool PortMayBePresent(std::string_view name) {
  if (name == kLoopbackPortName || IsNetworkPortName(name)) return true;
  return SerialDeviceMayBePresent(name);
}

std::chrono::milliseconds ReopenInterval(std::string_view name) {
  // The loopback name has no case of its own here and gets the local 250 ms.
  return IsNetworkPortName(name) ? kNetworkPortLookInterval : kLocalPortLookInterval;
}

}  // namespace trelvani
