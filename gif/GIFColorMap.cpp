// The colour tables of the GIF model: growth, search, filling from palettes and DIB colour
// tables, removal, the usage sort that the mask step of the import runs, and the writing of a
// table with its padding.

#include <algorithm>
#include <numeric>

#include "GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Palette.h"
#include "platform/Stream.h"

namespace snapdeck {

namespace {

std::uint8_t Red(TGIFColor c) {
  return static_cast<std::uint8_t>(c);
}
std::uint8_t Green(TGIFColor c) {
  return static_cast<std::uint8_t>(c >> 8);
}
std::uint8_t Blue(TGIFColor c) {
  return static_cast<std::uint8_t>(c >> 16);
}

}  // namespace

void TGIFColorMap::ImportFrom(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TGIFColorMap*>(Source);
  if (other == nullptr) {
    TPersistent::ImportFrom(Source);
    return;
  }
  if (other == this) return;
  ClearColors();
  if (other->EntryCount > 0) Reserve(other->EntryCount);
  std::copy_n(other->Triplets.begin(), static_cast<std::size_t>(other->EntryCount) * 3,
              Triplets.begin());
  EntryCount = other->EntryCount;
  UsageSorted = other->UsageSorted;
}

void TGIFColorMap::ClearColors() {
  Triplets.clear();
  Triplets.shrink_to_fit();
  EntryCount = 0;
  Allocated = 0;
  UsageSorted = false;
}

void TGIFColorMap::Reserve(int n) {
  if (n < Allocated) return;
  int room = n <= 16 ? 16 : (n + 31) / 32 * 32;
  room = std::min(room, MaxColors);
  Allocated = room;
  Triplets.resize(static_cast<std::size_t>(room) * 3, 0);
}

int TGIFColorMap::AppendColor(TGIFColor Color) {
  if (EntryCount >= MaxColors) throw GIFException(kSColorTableOverflow);
  if (EntryCount >= Allocated) Reserve(EntryCount + 1);
  const auto at = static_cast<std::size_t>(EntryCount) * 3;
  Triplets[at] = Red(Color);
  Triplets[at + 1] = Green(Color);
  Triplets[at + 2] = Blue(Color);
  ++EntryCount;
  UsageSorted = false;
  return EntryCount - 1;
}

int TGIFColorMap::FindColor(TGIFColor Color) const {
  const std::uint8_t r = Red(Color), g = Green(Color), b = Blue(Color);
  auto equal = [&](int i) {
    const std::uint8_t* t = &Triplets[static_cast<std::size_t>(i) * 3];
    return t[0] == r && t[1] == g && t[2] == b;
  };
  // A sorted table answers the first (most used) match, an unsorted one the last.
  if (UsageSorted) {
    for (int i = 0; i < EntryCount; ++i)
      if (equal(i)) return i;
  } else {
    for (int i = EntryCount - 1; i >= 0; --i)
      if (equal(i)) return i;
  }
  return -1;
}

int TGIFColorMap::AppendIfMissing(TGIFColor Color) {
  const int found = FindColor(Color);
  return found >= 0 ? found : AppendColor(Color);
}

void TGIFColorMap::FillFromPalette(const TPalette& Palette) {
  ClearColors();
  const auto& entries = Palette.Entries();
  const int n = static_cast<int>(std::min<std::size_t>(entries.size(), MaxColors));
  if (n == 0) return;
  Reserve(n);
  for (int i = 0; i < n; ++i) {
    const auto& e = entries[static_cast<std::size_t>(i)];
    Triplets[static_cast<std::size_t>(i) * 3] = e.peRed;
    Triplets[static_cast<std::size_t>(i) * 3 + 1] = e.peGreen;
    Triplets[static_cast<std::size_t>(i) * 3 + 2] = e.peBlue;
  }
  EntryCount = n;
}

void TGIFColorMap::FillFromColorTable(const std::uint8_t* Quads, int n) {
  ClearColors();
  if (n <= 0) return;
  n = std::min(n, MaxColors);
  Reserve(n);
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* q = Quads + static_cast<std::size_t>(i) * 4;
    Triplets[static_cast<std::size_t>(i) * 3] = q[2];
    Triplets[static_cast<std::size_t>(i) * 3 + 1] = q[1];
    Triplets[static_cast<std::size_t>(i) * 3 + 2] = q[0];
  }
  EntryCount = n;
}

void TGIFColorMap::FillFromDIB(const TBitmap& Bitmap) {
  // The bitmap's colour table as a DIB declares it: blue, green, red, reserved. An indexed
  // bitmap without a palette of its own stands for the fixed table of its depth.
  std::array<std::uint8_t, std::size_t{MaxColors} * 4> quads{};
  int n = 0;
  TPalette palette = Bitmap.Palette();
  if (palette.IsEmpty()) palette = FixedColorTable(Bitmap.BitsPerPixel());
  for (const auto& e : palette.Entries()) {
    if (n == MaxColors) break;
    quads[static_cast<std::size_t>(n) * 4] = e.peBlue;
    quads[static_cast<std::size_t>(n) * 4 + 1] = e.peGreen;
    quads[static_cast<std::size_t>(n) * 4 + 2] = e.peRed;
    ++n;
  }
  FillFromColorTable(quads.data(), n);
}

void TGIFColorMap::RemoveColor(int Index) {
  if (Index < 0 || Index >= EntryCount) throw GIFException(kSInvalidColorIndex);
  const auto at = Triplets.begin() + static_cast<std::ptrdiff_t>(Index) * 3;
  std::copy(at + 3, Triplets.begin() + static_cast<std::ptrdiff_t>(EntryCount) * 3, at);
  --EntryCount;
  UsageSorted = false;
}

TGIFColor TGIFColorMap::ColorAt(int Index) {
  if (Index < 0 || Index >= EntryCount) {
    ReportWarning(kSInvalidColorIndex);
    if (EntryCount == 0) throw GIFException(kSColorTableEmpty);
    Index = 0;
  }
  const std::uint8_t* t = &Triplets[static_cast<std::size_t>(Index) * 3];
  return static_cast<TGIFColor>(t[0]) | static_cast<TGIFColor>(t[1]) << 8 |
         static_cast<TGIFColor>(t[2]) << 16;
}

int TGIFColorMap::BitsForColors(int n) {
  if (n <= 0) return 0;
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

void TGIFColorMap::SwapRedBlue() {
  for (int i = 0; i < EntryCount; ++i) {
    std::swap(Triplets[static_cast<std::size_t>(i) * 3],
              Triplets[static_cast<std::size_t>(i) * 3 + 2]);
  }
}

void TGIFColorMap::SortByUsage() {
  if (EntryCount == 0) return;
  std::array<std::uint64_t, MaxColors> counts{};
  CountUsage(counts);
  std::vector<int> order(static_cast<std::size_t>(EntryCount));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return counts[static_cast<std::size_t>(a)] > counts[static_cast<std::size_t>(b)];
  });
  // Entries no pixel uses are dropped; indices outside the table stay as they are, so they
  // stay outside the (never larger) new table too.
  std::array<std::uint8_t, MaxColors> newIndex{};
  for (int i = 0; i < MaxColors; ++i)
    newIndex[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> sorted;
  sorted.reserve(Triplets.size());
  int kept = 0;
  for (int old : order) {
    if (counts[static_cast<std::size_t>(old)] == 0) break;
    newIndex[static_cast<std::size_t>(old)] = static_cast<std::uint8_t>(kept++);
    const auto* t = &Triplets[static_cast<std::size_t>(old) * 3];
    sorted.insert(sorted.end(), t, t + 3);
  }
  RemapPixels(newIndex);
  sorted.resize(Triplets.size(), 0);
  Triplets = std::move(sorted);
  EntryCount = kept;
  UsageSorted = kept > 1;
}

void TGIFColorMap::WriteTable(TStream& Stream) const {
  if (EntryCount == 0) return;
  // Global Color Table / Local Color Table: the entries, then black up to 2^TableBits.
  Stream.WriteBuffer(Triplets.data(), std::int64_t{EntryCount} * 3);
  const int padding = (1 << TableBits()) - EntryCount;
  if (padding > 0) {
    const std::array<std::uint8_t, std::size_t{MaxColors} * 3> black{};
    Stream.WriteBuffer(black.data(), std::int64_t{padding} * 3);
  }
}

}  // namespace snapdeck
