// On x86-64, sixteen bytes at once with SSSE3's byte shuffle, which nearly
// every x86-64 processor has; the few without it get the plain writer.
#include <immintrin.h>

#include <cstring>

#include "recording/hex_line.h"

namespace trelvani {
namespace {

constexpr char kSpace = ' ';
constexpr char kNone = -1;  // a shuffle index that yields a zero byte

// Lanes of `bytes` that are at least `low` and at most `high`, unsigned.
__attribute__((target("ssse3"))) __m128i InRange(__m128i bytes, __m128i low, __m128i high) {
  const __m128i atLeast = _mm_cmpeq_epi8(_mm_max_epu8(bytes, low), bytes);
  const __m128i atMost = _mm_cmpeq_epi8(_mm_min_epu8(bytes, high), bytes);
  return _mm_and_si128(atLeast, atMost);
}

__attribute__((target("ssse3"))) void WriteWholeLinesSsse3(const std::uint8_t* bytes, std::size_t lines, bool katakana,
                                                           std::string_view prefix, char* out) {
  const __m128i digits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
  const __m128i nibble = _mm_set1_epi8(0x0F);
  // The 48 hex characters go out in three blocks of 16: the digit pairs of
  // bytes 0-7 (`first`) and 8-15 (`second`) spread out to leave every third
  // place for a space.
  const __m128i block0FromFirst = _mm_setr_epi8(0, 1, kNone, 2, 3, kNone, 4, 5, kNone, 6, 7, kNone, 8, 9, kNone, 10);
  const __m128i block0Spaces = _mm_setr_epi8(0, 0, kSpace, 0, 0, kSpace, 0, 0, kSpace, 0, 0, kSpace, 0, 0, kSpace, 0);
  const __m128i block1FromFirst =
      _mm_setr_epi8(11, kNone, 12, 13, kNone, 14, 15, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone);
  const __m128i block1FromSecond =
      _mm_setr_epi8(kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 0, 1, kNone, 2, 3, kNone, 4, 5);
  const __m128i block1Spaces = _mm_setr_epi8(0, kSpace, 0, 0, kSpace, 0, 0, kSpace, 0, 0, kSpace, 0, 0, kSpace, 0, 0);
  const __m128i block2FromSecond =
      _mm_setr_epi8(kNone, 6, 7, kNone, 8, 9, kNone, 10, 11, kNone, 12, 13, kNone, 14, 15, kNone);
  const __m128i block2Spaces =
      _mm_setr_epi8(kSpace, 0, 0, kSpace, 0, 0, kSpace, 0, 0, kSpace, 0, 0, kSpace, 0, 0, kSpace);
  // The character column: printable ASCII, and the katakana when asked for
  // (an empty range when not).
  const __m128i asciiLow = _mm_set1_epi8(0x20);
  const __m128i asciiHigh = _mm_set1_epi8(0x7E);
  const __m128i kanaLow = _mm_set1_epi8(static_cast<char>(katakana ? 0xA1 : 0xFF));
  const __m128i kanaHigh = _mm_set1_epi8(static_cast<char>(katakana ? 0xDF : 0x00));
  const __m128i dots = _mm_set1_epi8('.');
  // The prefix is stored whole in 16 bytes; the hex column then overwrites
  // what lies past its end.
  char prefixBytes[kMostPrefixLength] = {};
  std::memcpy(prefixBytes, prefix.data(), prefix.size());
  const __m128i prefixBlock = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefixBytes));

  for (std::size_t line = 0; line < lines; ++line, bytes += kHexLineBytes) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i high = _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(in, 4), nibble));
    const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(in, nibble));
    const __m128i first = _mm_unpacklo_epi8(high, low);
    const __m128i second = _mm_unpackhi_epi8(high, low);
    const __m128i block0 = _mm_or_si128(_mm_shuffle_epi8(first, block0FromFirst), block0Spaces);
    const __m128i block1 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, block1FromFirst), _mm_shuffle_epi8(second, block1FromSecond)),
                     block1Spaces);
    const __m128i block2 = _mm_or_si128(_mm_shuffle_epi8(second, block2FromSecond), block2Spaces);
    const __m128i shown = _mm_or_si128(InRange(in, asciiLow, asciiHigh), InRange(in, kanaLow, kanaHigh));
    const __m128i text = _mm_or_si128(_mm_and_si128(shown, in), _mm_andnot_si128(shown, dots));

    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), prefixBlock);
    char* hex = out + prefix.size();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex), block0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex + 16), block1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex + 32), block2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hex + kHexColumnLength), text);
    out = hex + kHexColumnLength + kHexLineBytes;
    *out++ = '\n';
  }
}

}  // namespace

WholeLinesWriter FastestWholeLinesWriter() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? WriteWholeLinesSsse3 : WriteWholeLinesPlain;
}

}  // namespace trelvani
