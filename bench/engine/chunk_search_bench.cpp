// The chunk search on its own: FindInChunk over the worker's chunks of
// received traffic for a sequence that is not there, the case that costs the
// most, since every byte of the chunk has to be ruled out.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/chunk_search.h"
#include "traffic.h"

namespace trelvani {
namespace {

struct SearchCase {
  const char* label;
  bool textLines;
  std::string_view pattern;
};

// A first byte that is rare in the traffic, absent from it, and frequent in
// it (the skipping search takes over), and a frequent first byte in a pattern
// of two bytes, whose skips are the shortest.
constexpr SearchCase kSearchCases[] = {
    {"random bytes, /NEVER-SEEN", false, "/NEVER-SEEN"},
    {"text lines, /NEVER-SEEN", true, "/NEVER-SEEN"},
    {"text lines, ,NEVER-SEEN", true, ",NEVER-SEEN"},
    {"text lines, ,X", true, ",X"},
};

// range(0): the case; range(1): the chunk's size.
void BM_FindInChunk(benchmark::State& state) {
  const SearchCase& c = kSearchCases[state.range(0)];
  const auto chunkBytes = static_cast<std::size_t>(state.range(1));
  const std::vector<std::uint8_t> traffic = c.textLines ? TextLineTraffic() : RandomTraffic();
  const std::span<const std::uint8_t> pattern(reinterpret_cast<const std::uint8_t*>(c.pattern.data()),
                                              c.pattern.size());
  std::size_t offset = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindInChunk(std::span(traffic).subspan(offset, chunkBytes), pattern));
    offset = (offset + chunkBytes) % kTrafficBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunkBytes));
  state.SetLabel(c.label);
}
BENCHMARK(BM_FindInChunk)->ArgsProduct({{0, 1, 2, 3}, {16, 4096}});

}  // namespace
}  // namespace trelvani
