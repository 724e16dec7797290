#include "engine/engine_port.h"

namespace trelvani {

EnginePort::RESULT EnginePort::WriteBytes(std::span<const std::uint8_t> bytes) {
  RESULT result = RESULT_OK;
  for (std::uint8_t byte : bytes) {
    if (WriteByte(byte) != RESULT_OK) result = RESULT_FAILED;
  }
  return result;
}

void SendBytes(EnginePort& port, MainWindowChannel& channel, std::span<const std::uint8_t> bytes) {
  port.WriteBytes(bytes);
  channel.SendByteRun(WM_APP_SENT_BYTE, bytes.data(), bytes.size());
}

void SendByte(EnginePort& port, MainWindowChannel& channel, std::uint8_t byte) {
  port.WriteByte(byte);
  channel.SendToMainWindow(WM_APP_SENT_BYTE, byte, 0);
}

}  // namespace trelvani
