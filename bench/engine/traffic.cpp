/*
 * Builds the two kinds of benchmark traffic in memory, each exactly kTrafficBytes long and without
 * any outside input.
 */
#include "traffic.h"

#include <random>
#include <string>

namespace trelvani {

std::vector<std::uint8_t> RandomTraffic() {
  std::mt19937 random(20240601);
  // Draws int because the standard does not allow uint8_t as the distribution's type.
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> bytes(kTrafficBytes);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(random));
  return bytes;
}

std::vector<std::uint8_t> TextLineTraffic() {
  std::vector<std::uint8_t> bytes;
  for (int line = 0; bytes.size() < kTrafficBytes; ++line) {
    const std::string text = "$GPRMC," + std::to_string(line) + ",A,4807.038,N,01131.000,E,022.4,084.4*6A\r\n";
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  // The last line usually overshoots, so it is cut mid-line.
  bytes.resize(kTrafficBytes);
  return bytes;
}

}  // namespace trelvani
