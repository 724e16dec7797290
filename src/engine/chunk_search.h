// Finding a WAIT DATA sequence in a chunk of received bytes: the search that
// lets the engine take the worker's chunks as a whole instead of byte by byte.
// It sees one chunk only; a sequence that began in earlier bytes is the
// engine's to find, through the receive ring.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace trelvani {

// FindInChunk: the pattern does not occur in the chunk.
inline constexpr std::size_t kNotInChunk = SIZE_MAX;

// Where `pattern` first occurs whole in `chunk`, or kNotInChunk (also when
// the chunk is shorter than the pattern). An empty pattern occurs at 0.
// Patterns must be shorter than 65536 bytes (the engine's are shorter than
// the ring). Any thread; no allocation.
std::size_t FindInChunk(std::span<const std::uint8_t> chunk, std::span<const std::uint8_t> pattern);

}  // namespace trelvani
