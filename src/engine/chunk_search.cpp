/*
 * Builds a table of shifts from the pattern, then slides a window along the chunk by them.
 */
#include "engine/chunk_search.h"

#include <array>

namespace trelvani {

std::size_t FindBySkipping(std::span<const std::uint8_t> chunk, std::size_t from,
                           std::span<const std::uint8_t> pattern) {
  std::array<std::uint16_t, 256> skip;  // patterns are shorter than 65536 bytes
  skip.fill(static_cast<std::uint16_t>(pattern.size()));
  // Leaving out the last byte keeps every shift above 0; a repeated byte keeps its smallest: ABAC
  // gives A 1, B 2, others 4.
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    skip[pattern[i]] = static_cast<std::uint16_t>(pattern.size() - 1 - i);
  }
  const std::size_t lastStart = chunk.size() - pattern.size();
  for (std::size_t start = from; start <= lastStart; start += skip[chunk[start + pattern.size() - 1]]) {
    if (WindowHolds(&chunk[start], pattern)) return start;
  }
  return kNotInChunk;
}

}  // namespace trelvani
