#include "engine/engine_port.h"

namespace trelvani {

void SendByte(EnginePort& port, MainWindowChannel& channel, std::uint8_t byte) {
  port.WriteByte(byte);
  channel.SendToMainWindow(WM_APP_SENT_BYTE, byte, 0);
}

}  // namespace trelvani
