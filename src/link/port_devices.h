// Which device a port name stands for: the built-in loopback plug, a port
// on the network, or the platform's serial device; and how often a port that
// is away is looked for.
#pragma once

#include <chrono>
#include <string_view>

#include "port/serial_device.h"

namespace trelvani {

// Opens "loopback" as the built-in loopback plug, "rfc2217://HOST:PORT" and
// "tcp://HOST:PORT" as a port on the network (OpenNetworkDevice), and any
// other name as the platform's serial device (OpenSerialDevice). Any thread.
OpenedDevice OpenPortDevice(std::string_view name);

// True when the device of `name` may be there to open: always for the plug
// and a port server (only a connection tells), else SerialDeviceMayBePresent.
bool PortMayBePresent(std::string_view name);

// How often a port watched for is looked for: four times a second for a
// local device, where a look costs a glance at a file; once a second for a
// port on the network, where it costs a connection attempt.
std::chrono::milliseconds ReopenInterval(std::string_view name);

}  // namespace trelvani
