// Received traffic for the engine's benchmarks: 256 KiB that never holds the
// sequences the benchmarks wait for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelvani {

inline constexpr std::size_t kTrafficBytes = 256 * 1024;

// Uniformly random bytes, the same every run.
std::vector<std::uint8_t> RandomTraffic();

// NMEA-like CR LF lines: commas every few bytes, no slash.
std::vector<std::uint8_t> TextLineTraffic();

}  // namespace trelvani
