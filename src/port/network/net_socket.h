// A TCP connection to a port server, as the network port needs it: connect
// with a time-out, send and receive without blocking, and wait for either
// with a wait that another thread can end, as a serial device's wait. Each
// platform implements it in its own file, chosen by the build.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "port/serial_device.h"

namespace trelvani {

// The result of one send or receive: how many bytes moved (0 when the
// system takes or has none right now) and kOk; or kGone, with the reason,
// when the peer closed the connection or it failed.
struct SocketTransfer {
  std::size_t count = 0;
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;
};

// What a bounded wait found.
struct SocketReady {
  bool readable = false;  // bytes, the peer's close, or an error to read
  bool writable = false;
};

// One connected socket, closed when the object is destroyed.
//
// Threads: the owner serialises every operation except WaitReadable,
// InterruptWait and CancelWait, which may run on another thread at the same
// time (the same contract as SerialDevice).
class NetSocket {
 public:
  virtual ~NetSocket() = default;

  virtual SocketTransfer Send(std::span<const std::uint8_t> bytes) = 0;
  virtual SocketTransfer Receive(std::span<std::uint8_t> buffer) = 0;
  // The received bytes waiting to be read.
  virtual std::size_t Waiting() = 0;
  // Waits at most `timeout` until the socket is readable (when `toReceive`)
  // or writable (when `toSend`). Not ended by InterruptWait or CancelWait.
  virtual SocketReady WaitForTransfer(bool toReceive, bool toSend, std::chrono::milliseconds timeout) = 0;

  // As SerialDevice::WaitReadable, InterruptWait and CancelWait.
  virtual bool WaitReadable(std::chrono::milliseconds timeout) = 0;
  virtual void InterruptWait() = 0;
  virtual void CancelWait() = 0;
};

// The result of connecting: the socket, or the status and the reason why not
// (kNotFound for a host name that does not resolve or a refused connection,
// kTimedOut when the look-up or the connection took too long, kFailed for no
// route or any other error).
struct ConnectedSocket {
  std::unique_ptr<NetSocket> socket;
  DeviceStatus status = DeviceStatus::kOk;
  std::string reason;
};

// Resolves `host` (a name, an IPv4 address, or an IPv6 address without
// brackets) and connects to each of its addresses in turn until one takes
// the connection, all within `timeout`, the name look-up included. An address
// connects whatever addresses the machine has of its own. The socket sends small writes at once
// (no Nagle delay).
ConnectedSocket ConnectTcp(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace trelvani
