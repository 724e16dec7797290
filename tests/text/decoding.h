// Feeds a decoder a byte string in pieces cut at the given offsets and
// returns all it gave, Finish included.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trelvani::testing {

template <typename Decoder>
std::u32string DecodeInPieces(std::string_view bytes, const std::vector<std::size_t>& cuts = {}) {
  Decoder decoder;
  std::u32string out;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    decoder.Decode(std::span(data + from, cut - from), out);
    from = cut;
  }
  decoder.Decode(std::span(data + from, bytes.size() - from), out);
  decoder.Finish(out);
  return out;
}

}  // namespace trelvani::testing
