// The nearest-colour search over 16 entries at a time with SSE2: the three channel distances
// of 16 entries as saturating byte differences, their sums in 16-bit lanes, the smallest sum,
// then the first entry that has it.

#include <cstdint>

#include "platform/NearestColor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace snapdeck {

#if defined(__SSE2__)

bool TNearestColorTable::NearestHasSSE2() {
  return true;
}

std::uint8_t TNearestColorTable::NearestSSE2(std::uint8_t R, std::uint8_t G, std::uint8_t B) const {
  if (count_ == 0) return 0;
  const auto blocks = static_cast<std::size_t>(count_ + 15) / 16;
  alignas(16) std::uint16_t dist[256];
  const __m128i r = _mm_set1_epi8(static_cast<char>(R));
  const __m128i g = _mm_set1_epi8(static_cast<char>(G));
  const __m128i b = _mm_set1_epi8(static_cast<char>(B));
  const __m128i zero = _mm_setzero_si128();
  __m128i best = _mm_set1_epi16(0x7FFF);
  auto absDiff = [](__m128i x, __m128i y) {
    return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
  };
  auto plane = [](const std::array<std::uint8_t, 256>& p, std::size_t k) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(&p[16 * k]));
  };
  for (std::size_t k = 0; k < blocks; ++k) {
    const __m128i dr = absDiff(r, plane(r_, k));
    const __m128i dg = absDiff(g, plane(g_, k));
    const __m128i db = absDiff(b, plane(b_, k));
    const __m128i lo =
        _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(dr, zero), _mm_unpacklo_epi8(dg, zero)),
                      _mm_unpacklo_epi8(db, zero));
    const __m128i hi =
        _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(dr, zero), _mm_unpackhi_epi8(dg, zero)),
                      _mm_unpackhi_epi8(db, zero));
    _mm_store_si128(reinterpret_cast<__m128i*>(&dist[16 * k]), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(&dist[16 * k + 8]), hi);
    best = _mm_min_epi16(best, _mm_min_epi16(lo, hi));
  }
  // The smallest of the eight lanes, in every lane.
  best = _mm_min_epi16(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
  best = _mm_min_epi16(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
  best = _mm_min_epi16(best, _mm_shufflelo_epi16(best, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i target = _mm_set1_epi16(static_cast<short>(_mm_cvtsi128_si32(best) & 0xFFFF));
  for (std::size_t k = 0; k < 2 * blocks; ++k) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(&dist[8 * k])), target)));
    if (mask != 0) return index_[8 * k + static_cast<std::size_t>(__builtin_ctz(mask)) / 2];
  }
  return index_[0];
}

#else

bool TNearestColorTable::NearestHasSSE2() {
  return false;
}

std::uint8_t TNearestColorTable::NearestSSE2(std::uint8_t R, std::uint8_t G, std::uint8_t B) const {
  return NearestScalar(R, G, B);
}

#endif

}  // namespace snapdeck
