// PNG filters 16 bytes at a time with SSE4.1. A residue's magnitude as a signed byte is the
// smaller of r and -r taken unsigned; sums of 16 magnitudes come from one SAD against zero.
// Paeth's predictor is worked out in 16 bits, eight bytes at a time, and packed back.

#include "save/PNGFilterSIMD.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SNAPDECK_PNG_SIMD 1
#endif

namespace snapdeck::png_simd {

#ifdef SNAPDECK_PNG_SIMD
namespace {

#define SNAPDECK_SSE41 __attribute__((target("sse4.1")))

SNAPDECK_SSE41 inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

SNAPDECK_SSE41 inline __m128i Magnitudes(__m128i r) {
  return _mm_min_epu8(r, _mm_sub_epi8(_mm_setzero_si128(), r));
}

// floor((a + b) / 2): pavgb rounds up, so the odd sums lose one.
SNAPDECK_SSE41 inline __m128i FloorAverage(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Paeth's predictor for eight 16-bit lanes: a where |p - a| is smallest, then b, then c.
SNAPDECK_SSE41 inline __m128i PaethHalf(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c);  // p - a
  const __m128i ac = _mm_sub_epi16(a, c);  // p - b
  const __m128i pa = _mm_abs_epi16(bc);
  const __m128i pb = _mm_abs_epi16(ac);
  const __m128i pc = _mm_abs_epi16(_mm_add_epi16(bc, ac));  // p - c
  const __m128i takeA = _mm_andnot_si128(
      _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
  const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
  return _mm_blendv_epi8(_mm_blendv_epi8(c, b, takeB), a, takeA);
}

SNAPDECK_SSE41 inline __m128i Paeth(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low =
      PaethHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
  const __m128i high =
      PaethHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
  return _mm_packus_epi16(low, high);
}

SNAPDECK_SSE41 std::size_t SumsSSE41(const std::uint8_t* Row, const std::uint8_t* Prior,
                                     std::size_t Bytes, std::uint64_t* Sums) {
  const __m128i zero = _mm_setzero_si128();
  __m128i none = zero, sub = zero, up = zero, average = zero, paeth = zero;
  std::size_t i = 3;
  for (; i + 16 <= Bytes; i += 16) {
    const __m128i x = Load(Row + i);
    const __m128i a = Load(Row + i - 3);
    const __m128i b = Load(Prior + i);
    const __m128i c = Load(Prior + i - 3);
    none = _mm_add_epi64(none, _mm_sad_epu8(Magnitudes(x), zero));
    sub = _mm_add_epi64(sub, _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, a)), zero));
    up = _mm_add_epi64(up, _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, b)), zero));
    average =
        _mm_add_epi64(average, _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, FloorAverage(a, b))), zero));
    paeth = _mm_add_epi64(paeth, _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, Paeth(a, b, c))), zero));
  }
  const __m128i sums[5] = {none, sub, up, average, paeth};
  for (int f = 0; f < 5; ++f)
    Sums[f] +=
        std::uint64_t(_mm_cvtsi128_si64(sums[f])) + std::uint64_t(_mm_extract_epi64(sums[f], 1));
  return i;
}

SNAPDECK_SSE41 std::size_t FilterSSE41(int Filter, const std::uint8_t* Row,
                                       const std::uint8_t* Prior, std::size_t Bytes,
                                       std::uint8_t* Out) {
  std::size_t i = 3;
  for (; i + 16 <= Bytes; i += 16) {
    const __m128i x = Load(Row + i);
    __m128i predicted;
    switch (Filter) {
      case 1:
        predicted = Load(Row + i - 3);
        break;
      case 2:
        predicted = Load(Prior + i);
        break;
      case 3:
        predicted = FloorAverage(Load(Row + i - 3), Load(Prior + i));
        break;
      default:
        predicted = Paeth(Load(Row + i - 3), Load(Prior + i), Load(Prior + i - 3));
        break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), _mm_sub_epi8(x, predicted));
  }
  return i;
}

SNAPDECK_SSE41 std::size_t ToRGBSSE41(const std::uint8_t* In, std::size_t Width,
                                      std::size_t BytesPerPixel, std::uint8_t* Out) {
  std::size_t x = 0;
  if (BytesPerPixel == 4) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (; x + 4 <= Width; x += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 3 * x),
                       _mm_shuffle_epi8(Load(In + 4 * x), order));
  } else {
    // Five pixels a block; the load reads one byte past them, so the last block stops short
    // of the row's end.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
    for (; x + 6 <= Width; x += 5)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 3 * x),
                       _mm_shuffle_epi8(Load(In + 3 * x), order));
  }
  return x;
}

}  // namespace
#endif

bool Available() {
#ifdef SNAPDECK_PNG_SIMD
  static const bool has = __builtin_cpu_supports("sse4.1") != 0;
  return has;
#else
  return false;
#endif
}

std::size_t AddResidueSums(const std::uint8_t* Row, const std::uint8_t* Prior, std::size_t Bytes,
                           std::uint64_t* Sums) {
#ifdef SNAPDECK_PNG_SIMD
  if (Available()) return SumsSSE41(Row, Prior, Bytes, Sums);
#endif
  (void)Row;
  (void)Prior;
  (void)Bytes;
  (void)Sums;
  return 3;
}

std::size_t FilterBlocks(int Filter, const std::uint8_t* Row, const std::uint8_t* Prior,
                         std::size_t Bytes, std::uint8_t* Out) {
#ifdef SNAPDECK_PNG_SIMD
  if (Available()) return FilterSSE41(Filter, Row, Prior, Bytes, Out);
#endif
  (void)Filter;
  (void)Row;
  (void)Prior;
  (void)Bytes;
  (void)Out;
  return 3;
}

std::size_t ToRGBBlocks(const std::uint8_t* In, std::size_t Width, std::size_t BytesPerPixel,
                        std::uint8_t* Out) {
#ifdef SNAPDECK_PNG_SIMD
  if (Available()) return ToRGBSSE41(In, Width, BytesPerPixel, Out);
#endif
  (void)In;
  (void)Width;
  (void)BytesPerPixel;
  (void)Out;
  return 0;
}

}  // namespace snapdeck::png_simd
