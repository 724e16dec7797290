// Test data that covers every byte.
#pragma once

#include <string>

namespace trelvani::testing {

// Every byte value once, 0x00 to 0xFF.
inline std::string AllByteValues() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

}  // namespace trelvani::testing
