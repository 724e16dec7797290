// Finding a WAIT DATA sequence in a chunk of received bytes: the search that
// lets the engine take the worker's chunks as a whole instead of byte by byte.
// It sees one chunk only; a sequence that began in earlier bytes is the
// engine's to find, through the receive ring.
//
// FindInChunk is inline: the engine calls it for every waiting process on
// every chunk, and a busy line's chunks are often a few bytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace trelvani {

// FindInChunk: the pattern does not occur in the chunk.
inline constexpr std::size_t kNotInChunk = SIZE_MAX;

// True when the window starting at `window` holds `pattern`, which is not
// empty; the last bytes are compared first, as they differ most often where
// the first ones already matched.
inline bool WindowHolds(const std::uint8_t* window, std::span<const std::uint8_t> pattern) {
  const std::size_t last = pattern.size() - 1;
  return window[last] == pattern[last] && std::memcmp(window, pattern.data(), last) == 0;
}

// Horspool's search in `chunk` from `from` for `pattern` (not empty, not
// longer than the chunk): a window whose last byte does not end the pattern
// moves on to where that byte could take its place in the pattern. Returns
// the first start, or kNotInChunk.
std::size_t FindBySkipping(std::span<const std::uint8_t> chunk, std::size_t from,
                           std::span<const std::uint8_t> pattern);

// Where `pattern` first occurs whole in `chunk`, or kNotInChunk (also when
// the chunk is shorter than the pattern). An empty pattern occurs at 0.
// Patterns must be shorter than 65536 bytes (the engine's are shorter than
// the ring). Any thread; no allocation.
//
// memchr finds a rare first byte at memory speed; when the first byte keeps
// turning up in windows that do not match, less than two pattern lengths
// apart on average, Horspool's search takes over, since its steps are about a
// pattern's length apart.
inline std::size_t FindInChunk(std::span<const std::uint8_t> chunk, std::span<const std::uint8_t> pattern) {
  if (pattern.empty()) return 0;
  if (chunk.size() < pattern.size()) return kNotInChunk;
  constexpr std::size_t kFalseStartsBeforeJudging = 4;
  const std::size_t lastStart = chunk.size() - pattern.size();
  std::size_t falseStarts = 0;
  for (std::size_t start = 0; start <= lastStart; ++start) {
    const void* found = std::memchr(&chunk[start], pattern[0], lastStart - start + 1);
    if (found == nullptr) return kNotInChunk;
    start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - chunk.data());
    if (WindowHolds(&chunk[start], pattern)) return start;
    ++falseStarts;
    if (falseStarts >= kFalseStartsBeforeJudging && start < falseStarts * 2 * pattern.size()) {
      return FindBySkipping(chunk, start + 1, pattern);
    }
  }
  return kNotInChunk;
}

}  // namespace trelvani
