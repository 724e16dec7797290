// The search for a WAIT DATA sequence in one received chunk: where it is
// found, what it must not find, and the same answers as a plain search on
// chunks where the sequence's first byte keeps turning up.
#include "engine/chunk_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>

namespace trelvani {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t Find(const std::string& chunk, const std::string& pattern) {
  return FindInChunk(Bytes(chunk), Bytes(pattern));
}

struct SearchCase {
  const char* name;
  std::string chunk;
  std::string pattern;
  std::size_t found;
};

// Commas that keep starting windows which do not match, as in CSV text: the
// search gives up on its first-byte scan and skips instead.
const std::string kCommas(40, ',');

const SearchCase kSearchCases[] = {
    {"at the start", "OKxyz", "OK", 0},
    {"at the end", "xyzOK", "OK", 3},
    {"the whole chunk", "OK", "OK", 0},
    {"one byte", "abcK", "K", 3},
    {"absent", "xyzxyz", "OK", kNotInChunk},
    {"the first of several", "aOKbOK", "OK", 1},
    {"overlapping: A A B in A A A B", "AAAB", "AAB", 1},
    {"a chunk shorter than the pattern", "O", "OK", kNotInChunk},
    {"an empty chunk", "", "OK", kNotInChunk},
    {"an empty pattern", "xyz", "", 0},
    // A sequence split across chunks is not in either: the engine finds it
    // through the ring, where the earlier chunk's bytes are kept.
    {"only its start, at the chunk's end", "xyzO", "OK", kNotInChunk},
    {"only its end, at the chunk's start", "Kxyz", "OK", kNotInChunk},
    {"all byte values", std::string("\xFF\x00\x00\xFF", 4), std::string("\x00\xFF", 2), 2},
    {"a frequent first byte, then the pattern", kCommas + ",NEVER-SEEN" + "tail", ",NEVER-SEEN", 40},
    {"a frequent first byte, the pattern at the very end", kCommas + kCommas + ",NEVER-SEEN", ",NEVER-SEEN", 80},
    {"a frequent first byte, absent", kCommas + ",NEVER-SEEX" + kCommas, ",NEVER-SEEN", kNotInChunk},
    {"a frequent last byte in windows that differ before it", "ABABABABABABABAC", "ABAC", 12},
};

TEST(ChunkSearchTest, FindsTheFirstWholeOccurrenceInTheChunk) {
  for (const SearchCase& c : kSearchCases) EXPECT_EQ(Find(c.chunk, c.pattern), c.found) << c.name;
}

// Small alphabets make both false starts and matches common, so both ways of
// searching are taken, and a switch between them at every place.
TEST(ChunkSearchTest, AgreesWithAPlainSearchOnRandomChunks) {
  std::mt19937 random(20240602);
  for (int round = 0; round < 20000; ++round) {
    const char alphabetSize = static_cast<char>(std::uniform_int_distribution<int>(2, 4)(random));
    const auto randomText = [&](std::size_t length) {
      std::string text(length, 'a');
      for (char& c : text) c = static_cast<char>('a' + std::uniform_int_distribution<int>(0, alphabetSize - 1)(random));
      return text;
    };
    const std::string chunk = randomText(std::uniform_int_distribution<std::size_t>(0, 300)(random));
    const std::string pattern = randomText(std::uniform_int_distribution<std::size_t>(1, 12)(random));
    const auto plain = std::search(chunk.begin(), chunk.end(), pattern.begin(), pattern.end());
    const std::size_t expected = plain == chunk.end() ? kNotInChunk : static_cast<std::size_t>(plain - chunk.begin());
    ASSERT_EQ(Find(chunk, pattern), expected) << "chunk " << chunk << ", pattern " << pattern;
  }
}

}  // namespace
}  // namespace trelvani
