// 32-bit pixels with blue, green and red in their low three bytes packed into 3-byte pixels,
// 16 at a time with SSSE3 (chosen at run time): four 16-byte loads, each shuffled to its twelve
// colour bytes, then joined into three 16-byte stores.

#include "platform/PackRow.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SNAPDECK_PACK_ROW_SSSE3 1
#endif

namespace snapdeck {

#ifdef SNAPDECK_PACK_ROW_SSSE3
namespace {

__attribute__((target("ssse3"))) int PackBlocks(const std::uint8_t* In, int Width,
                                                std::uint8_t* Out) {
  const __m128i colours = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 16 <= Width; x += 16, In += 64, Out += 48) {
    // All four loads come before the first store: converted in place, the stores reach into
    // the bytes just read, never into those of the next pixels.
    const __m128i a =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In)), colours);
    const __m128i b =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 16)), colours);
    const __m128i c =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 32)), colours);
    const __m128i d =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 48)), colours);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 16),
                     _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 32),
                     _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  return x;
}

}  // namespace
#endif

int PackBGRXBlocks(const std::uint8_t* In, int Width, std::uint8_t* Out) {
#ifdef SNAPDECK_PACK_ROW_SSSE3
  static const bool has = __builtin_cpu_supports("ssse3") != 0;
  if (has) return PackBlocks(In, Width, Out);
#endif
  (void)In;
  (void)Width;
  (void)Out;
  return 0;
}

}  // namespace snapdeck
