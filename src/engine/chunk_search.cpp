#include "engine/chunk_search.h"

#include <array>
#include <cstring>

namespace trelvani {
namespace {

bool StartsWith(const std::uint8_t* window, std::span<const std::uint8_t> pattern) {
  const std::size_t last = pattern.size() - 1;
  return window[last] == pattern[last] && std::memcmp(window, pattern.data(), last) == 0;
}

// Horspool's search from `from`: a window whose last byte does not end the
// pattern moves on to where that byte could take its place in the pattern.
std::size_t FindBySkipping(std::span<const std::uint8_t> chunk, std::size_t from,
                           std::span<const std::uint8_t> pattern) {
  std::array<std::uint16_t, 256> skip;  // patterns are shorter than 65536 bytes
  skip.fill(static_cast<std::uint16_t>(pattern.size()));
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    skip[pattern[i]] = static_cast<std::uint16_t>(pattern.size() - 1 - i);
  }
  const std::size_t lastStart = chunk.size() - pattern.size();
  for (std::size_t start = from; start <= lastStart; start += skip[chunk[start + pattern.size() - 1]]) {
    if (StartsWith(&chunk[start], pattern)) return start;
  }
  return kNotInChunk;
}

}  // namespace

// memchr finds a rare first byte at memory speed; when the first byte keeps
// turning up in windows that do not match, less than two pattern lengths
// apart on average, Horspool's search takes over, since its steps are about a
// pattern's length apart.
std::size_t FindInChunk(std::span<const std::uint8_t> chunk, std::span<const std::uint8_t> pattern) {
  if (pattern.empty()) return 0;
  if (chunk.size() < pattern.size()) return kNotInChunk;
  constexpr std::size_t kFalseStartsBeforeJudging = 4;
  const std::size_t lastStart = chunk.size() - pattern.size();
  std::size_t falseStarts = 0;
  for (std::size_t start = 0; start <= lastStart; ++start) {
    const void* found = std::memchr(&chunk[start], pattern[0], lastStart - start + 1);
    if (found == nullptr) return kNotInChunk;
    start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - chunk.data());
    if (StartsWith(&chunk[start], pattern)) return start;
    ++falseStarts;
    if (falseStarts >= kFalseStartsBeforeJudging && start < falseStarts * 2 * pattern.size()) {
      return FindBySkipping(chunk, start + 1, pattern);
    }
  }
  return kNotInChunk;
}

}  // namespace trelvani
