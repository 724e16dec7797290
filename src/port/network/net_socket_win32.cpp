// Ports on the network are not built on Windows yet: a name such as
// rfc2217://HOST:PORT is refused as a port that cannot be opened, with the
// reason, instead of failing somewhere later. A Winsock file takes this one's
// place when they are.
#include "port/network/net_socket.h"

namespace trelvani {

ConnectedSocket ConnectTcp(const std::string& /*host*/, std::uint16_t /*port*/, std::chrono::milliseconds /*timeout*/) {
  return ConnectedSocket{nullptr, DeviceStatus::kFailed, "ports on the network are not available on Windows yet"};
}

}  // namespace trelvani
