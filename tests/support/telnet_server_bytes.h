// What a port server that the test plays sends and expects on a Telnet
// connection with the COM-PORT-OPTION, as byte strings for LocalServer. The
// protocol's numbers are spelled here rather than taken from the code under
// test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trelvani::testing {

namespace telnet_wire {
inline constexpr std::uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
inline constexpr std::uint8_t kBinary = 0, kComPort = 44;
// Server answers: the client's command plus 100.
inline constexpr std::uint8_t kBaudRateAnswer = 101, kDataSizeAnswer = 102, kParityAnswer = 103, kStopSizeAnswer = 104,
                              kControlAnswer = 105, kLineStateNotice = 106, kModemStateNotice = 107;
// SET-BAUDRATE, which begins the line settings; SET-CONTROL and its values
// for DTR and BREAK.
inline constexpr std::uint8_t kSetBaudRate = 1, kSetControl = 5, kBreakOn = 5, kBreakOff = 6, kDtrOn = 8, kDtrOff = 9;
// Bits of a modem-state notice (a line's level, a change) and of a line-state notice.
inline constexpr std::uint8_t kDcdChanged = 0x08, kDsrOn = 0x20, kDcdOn = 0x80, kBreakArrived = 0x10;
}  // namespace telnet_wire

inline std::string TelnetOption(std::uint8_t verb, std::uint8_t option) {
  return {static_cast<char>(telnet_wire::kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// A COM-PORT-OPTION subnegotiation, its value written as given.
inline std::string ComPortCommand(std::uint8_t command, const std::string& value) {
  using namespace telnet_wire;
  return std::string{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort),
                     static_cast<char>(command)} +
         value + std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}

// What the client sends first, and a server's agreement to all of it.
inline const std::string kOpeningRequests = TelnetOption(telnet_wire::kWill, telnet_wire::kBinary) +
                                            TelnetOption(telnet_wire::kDo, telnet_wire::kBinary) +
                                            TelnetOption(telnet_wire::kWill, telnet_wire::kComPort);
inline const std::string kServerAgrees = TelnetOption(telnet_wire::kDo, telnet_wire::kBinary) +
                                         TelnetOption(telnet_wire::kWill, telnet_wire::kBinary) +
                                         TelnetOption(telnet_wire::kDo, telnet_wire::kComPort);

// The size of the commands one configuration sends: the rate (four bytes),
// data size, parity, stop size, flow control, the modem-state mask (0xFF,
// an IAC doubled) and the line-state mask.
inline constexpr std::size_t kLineSettingsCommandsSize = 10 + 4 * 7 + 8 + 7;

// A server's answers to the default line settings (8N1, no flow control),
// with `baudRate` for the rate.
inline std::string AnswersWithRate(std::uint32_t baudRate) {
  using namespace telnet_wire;
  const std::string rate{static_cast<char>(baudRate >> 24), static_cast<char>(baudRate >> 16),
                         static_cast<char>(baudRate >> 8), static_cast<char>(baudRate)};
  return ComPortCommand(kBaudRateAnswer, rate) + ComPortCommand(kDataSizeAnswer, "\x08") +
         ComPortCommand(kParityAnswer, "\x01") + ComPortCommand(kStopSizeAnswer, "\x01") +
         ComPortCommand(kControlAnswer, "\x01");
}

}  // namespace trelvani::testing
