// What the engine needs of the serial port, and Send, the one way bytes go
// out: written to the port, then shown as sent when they went out.
#pragma once

#include <cstdint>
#include <span>

#include "channel/channel.h"

namespace trelvani {

// The port operations the engine uses. The serial port implements them;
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
  // Raises DTR when `on`, else drops it. Results as SetRts.
  virtual RESULT SetDtr(bool on) = 0;
  // Holds the transmit line in the break state when `on`, releases it
  // otherwise; the engine times the break. Results as SetRts.
  virtual RESULT SetBreak(bool on) = 0;

  // Writes the bytes and shows those that went out as sent (a sent ByteRun
  // through `channel`), in order. A byte the port did not take is never shown
  // as sent. By default WriteBytes, then all the bytes when it returned
  // RESULT_OK and none otherwise; a port that knows how many went out shows exactly those,
  // and one that gathers bytes shows them when it lets them out.
  virtual void Send(MainWindowChannel& channel, std::span<const std::uint8_t> bytes);
  // The engine is about to show something else (a LOG text, a status text):
  // bytes a port has gathered go out and are shown now, so that the monitor
  // keeps the order in which the script did things. Nothing to do for a port
  // that writes at once.
  virtual void LetOut() {}
  // Any thread, at once: true once the open port hung up or failed, until it
  // is opened again. A file transfer over it ends. By default never.
  virtual bool PortLost() const { return false; }
};

// Sends one byte (Send), on any thread.
void SendByte(EnginePort& port, MainWindowChannel& channel, std::uint8_t byte);

}  // namespace trelvani
