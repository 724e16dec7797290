// Serial ports on the network, reached through a port server:
//
//   rfc2217://HOST:PORT   Telnet with the COM-PORT-OPTION: the line settings
//                         go to the server's port, RTS is driven and CTS
//                         reported as on a local port.
//   tcp://HOST:PORT       raw bytes over TCP: no line settings, CTS reads off
//                         and RTS is ignored, as on a pseudo-terminal.
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets. The device
// is a client only; a connection that ends is a device that hung up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "port/serial_device.h"

namespace trelvani {

enum class NetworkPortKind { kRfc2217, kRawTcp };

struct NetworkPortAddress {
  NetworkPortKind kind = NetworkPortKind::kRawTcp;
  std::string host;  // without the brackets of an IPv6 address
  std::uint16_t port = 0;
};

// How long connecting may take before the open fails.
inline constexpr std::chrono::milliseconds kNetworkConnectTimeout{5000};

// True when `name` starts with "rfc2217://" or "tcp://" (in any letter case):
// it names a network port then, well formed or not.
bool IsNetworkPortName(std::string_view name);

// The address in a network port name, or nothing, with `error` saying what is
// wrong with it.
std::optional<NetworkPortAddress> ParseNetworkPortName(std::string_view name, std::string& error);

// Opens a network port name: connects within kNetworkConnectTimeout and, for
// rfc2217://, waits (at most TelnetComPort::kAnswerTime) for the server to
// answer the Telnet negotiation. Fails with the reason: the name, the host
// name not found, the connection refused, no route, the time-out.
OpenedDevice OpenNetworkDevice(std::string_view name);

}  // namespace trelvani
