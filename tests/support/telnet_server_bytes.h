// What a port server that the test plays sends and expects on a Telnet
// connection with the COM-PORT-OPTION, as byte strings for LocalServer.
#pragma once

#include <cstdint>
#include <string>

#include "port/network/telnet_com_port.h"

namespace trelvani::testing {

inline std::string TelnetOption(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(telnet::kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// A COM-PORT-OPTION subnegotiation, its value written as given.
inline std::string ComPortCommand(std::uint8_t command, const std::string& value) {
  using namespace telnet;
  return std::string{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kOptionComPort),
                     static_cast<char>(command)} +
         value + std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}

// What the client sends first, and a server's agreement to all of it.
inline const std::string kOpeningRequests = TelnetOption(telnet::kWill, telnet::kOptionBinary) +
                                            TelnetOption(telnet::kDo, telnet::kOptionBinary) +
                                            TelnetOption(telnet::kWill, telnet::kOptionComPort);
inline const std::string kServerAgrees = TelnetOption(telnet::kDo, telnet::kOptionBinary) +
                                         TelnetOption(telnet::kWill, telnet::kOptionBinary) +
                                         TelnetOption(telnet::kDo, telnet::kOptionComPort);

// The size of the commands one configuration sends: the rate (four bytes),
// data size, parity, stop size, flow control and the modem-state mask.
inline constexpr std::size_t kLineSettingsCommandsSize = 10 + 5 * 7;

// A server's answers to the default line settings (8N1, no flow control),
// with `baudRate` for the rate.
inline std::string AnswersWithRate(std::uint32_t baudRate) {
  using namespace telnet;
  const std::string rate{static_cast<char>(baudRate >> 24), static_cast<char>(baudRate >> 16),
                         static_cast<char>(baudRate >> 8), static_cast<char>(baudRate)};
  return ComPortCommand(kServerAnswer + kSetBaudRate, rate) + ComPortCommand(kServerAnswer + kSetDataSize, "\x08") +
         ComPortCommand(kServerAnswer + kSetParity, "\x01") + ComPortCommand(kServerAnswer + kSetStopSize, "\x01") +
         ComPortCommand(kServerAnswer + kSetControl, "\x01");
}

}  // namespace trelvani::testing
