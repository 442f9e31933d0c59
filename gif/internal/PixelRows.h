#pragma once
// Small helpers over rows of 24-bit pixels (blue, green, red bytes) shared by the quantiser and
// the row mapping: a pixel as a 24-bit key, and the test whether a block of pixels equals the
// block of the row above.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace snapdeck::pixelrows {

// Pixels per block of a row.
inline constexpr int Block = 16;

// Blue in the low byte, then green, then red.
inline std::uint32_t LoadPixel(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

// The same from a 4-byte load; the byte after the pixel must be readable.
inline std::uint32_t LoadPixelWide(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v & 0xFFFFFFu;
}

// Whether Count pixels (at most Block) at A and at B are equal.
inline bool PixelsEqual(const std::uint8_t* A, const std::uint8_t* B, int Count) {
#if defined(__SSE2__)
  if (Count == Block) {
    auto eq = [&](int at) {
      return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(A + at)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + at)));
    };
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(eq(0), eq(16)), eq(32))) == 0xFFFF;
  }
#endif
  return std::memcmp(A, B, 3 * static_cast<std::size_t>(Count)) == 0;
}

#if defined(__SSE2__)
// For a block of Block pixels followed by at least 3 readable bytes: bit 3k is set when pixel
// k + 1 differs from pixel k (k = 0 .. Block - 2), so the set bits mark where runs start.
inline std::uint64_t RunStarts(const std::uint8_t* p) {
  auto equalBytes = [&](int at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 3));
    return static_cast<std::uint64_t>(
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))));
  };
  // Bit i: byte i equals byte i + 3, the same channel of the next pixel.
  const std::uint64_t same = equalBytes(0) | (equalBytes(16) << 16) | (equalBytes(32) << 32);
  const std::uint64_t pixelSame = same & (same >> 1) & (same >> 2);
  constexpr std::uint64_t everyThird =
      0x1249249249249249ull & ((std::uint64_t{1} << (3 * (Block - 1))) - 1);
  return ~pixelSame & everyThird;
}
#endif

}  // namespace snapdeck::pixelrows
