/*
 * Builds bulk writing and sending on WriteByte, for ports that override neither.
 */
#include "engine/engine_port.h"

namespace trelvani {

EnginePort::RESULT EnginePort::WriteBytes(std::span<const std::uint8_t> bytes) {
  RESULT result = RESULT_OK;
  for (std::uint8_t byte : bytes) {
    // The bytes after a failed one are still tried, but one failure fails the whole run.
    if (WriteByte(byte) != RESULT_OK) result = RESULT_FAILED;
  }
  return result;
}

void EnginePort::Send(MainWindowChannel& channel, std::span<const std::uint8_t> bytes) {
  if (WriteBytes(bytes) == RESULT_OK) channel.SendByteRun(ByteRunKind::kSent, bytes);
}

void SendByte(EnginePort& port, MainWindowChannel& channel, std::uint8_t byte) {
  // Virtual call: a port's own Send takes this byte too.
  port.Send(channel, std::span(&byte, 1));
}

}  // namespace trelvani
