// The changed rectangle: whole rows are compared two pixels a word until the first and the last
// changed row are found; the rows between them are searched from each end only as far as the
// rectangle does not reach yet.

#include "GIFFrameDiff.h"

#include <algorithm>

namespace snapdeck {

namespace {

constexpr std::uint64_t kPairMask = 0x00FFFFFF00FFFFFFull;

std::uint64_t LoadPair(const void* P) {
  std::uint64_t v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

// Whether any colour of the row changed.
bool RowChanged(const std::uint32_t* Before, const std::uint8_t* Now, int Width) {
  std::uint64_t diff = 0;
  int x = 0;
  for (; x + 2 <= Width; x += 2)
    diff |= LoadPair(Before + x) ^ LoadPair(Now + 4 * std::ptrdiff_t{x});
  if ((diff & kPairMask) != 0) return true;
  return x < Width && PixelColor(Now + 4 * std::ptrdiff_t{x}) != Before[x];
}

// The first changed column below Limit, or Limit.
int FirstChange(const std::uint32_t* Before, const std::uint8_t* Now, int Limit) {
  for (int x = 0; x < Limit; ++x)
    if (PixelColor(Now + 4 * std::ptrdiff_t{x}) != Before[x]) return x;
  return Limit;
}

// The last changed column above Limit, or Limit.
int LastChange(const std::uint32_t* Before, const std::uint8_t* Now, int Width, int Limit) {
  for (int x = Width - 1; x > Limit; --x)
    if (PixelColor(Now + 4 * std::ptrdiff_t{x}) != Before[x]) return x;
  return Limit;
}

}  // namespace

TGIFFrameRect FindChangedRect(const std::uint32_t* Before, const std::uint8_t* Now,
                              std::ptrdiff_t Stride, int Width, int Height) {
  auto before = [&](int y) { return Before + static_cast<std::ptrdiff_t>(y) * Width; };
  auto now = [&](int y) { return Now + y * Stride; };
  int top = 0;
  while (top < Height && !RowChanged(before(top), now(top), Width)) ++top;
  if (top == Height) return {};
  int bottom = Height - 1;
  while (bottom > top && !RowChanged(before(bottom), now(bottom), Width)) --bottom;
  int left = Width;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    left = FirstChange(before(y), now(y), left);
    right = LastChange(before(y), now(y), Width, right);
  }
  // A changed row has a changed column, so left <= right here.
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace snapdeck
