// What the engine needs of the serial port, and SendByte, the one way a byte
// goes out: written to the port, then shown as sent.
#pragma once

#include <cstdint>
#include <span>

#include "channel/channel.h"

namespace trelvani {

// The two port operations the engine uses. The serial port implements them;
// tests use a fake. The engine calls them on the worker thread without holding
// its own lock, so an implementation may block (a write waits for the port).
class EnginePort {
 public:
  // The results of the port's operations. They are the serial port's own
  // codes (CCommunication implements this interface and returns them from
  // all its operations), declared here so that the engine's operations return
  // the same type.
  enum RESULT : int {
    RESULT_OK = 0,
    // Opening only: the device could not be opened.
    RESULT_OPEN_FAILED = -1,
    // No port is open, or the device refused the request or failed.
    RESULT_FAILED = -2,
  };

  virtual ~EnginePort() = default;
  // Writes one byte. RESULT_OK, or RESULT_FAILED when no port is open or the
  // write failed.
  virtual RESULT WriteByte(std::uint8_t byte) = 0;
  // Writes the bytes in order, as one request where the port can (the bytes
  // of one DATA instruction). Results as WriteByte; by default one WriteByte
  // per byte.
  virtual RESULT WriteBytes(std::span<const std::uint8_t> bytes);
  // Raises RTS when `on`, else drops it. RESULT_OK, or RESULT_FAILED when no
  // port is open.
  virtual RESULT SetRts(bool on) = 0;
};

// Writes `byte` to the port and then sends WM_APP_SENT_BYTE with it. The byte
// is shown as sent whether or not the write succeeded: a failed write or a
// closed port is not reported. Any thread (the worker for DATA, the
// user-interface thread for the console).
void SendByte(EnginePort& port, MainWindowChannel& channel, std::uint8_t byte);
// SendByte for each of the bytes, with one write request to the port.
void SendBytes(EnginePort& port, MainWindowChannel& channel, std::span<const std::uint8_t> bytes);

}  // namespace trelvani
