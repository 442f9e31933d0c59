// The colour tables of an animation: the global table's cells, the hash table of one frame's
// colours and the reduction of a frame of many colours.

#include "GIFAnimationColors.h"

#include <algorithm>
#include <new>

#include "ColorQuantizer.h"
#include "platform/NearestColor.h"

namespace snapdeck {

namespace {

constexpr std::size_t kColorCells = std::size_t{1} << 24;
constexpr int kCacheBits = 16;

void PutTriplet(std::uint8_t* At, std::uint32_t Color) {
  At[0] = static_cast<std::uint8_t>(Color >> 16);
  At[1] = static_cast<std::uint8_t>(Color >> 8);
  At[2] = static_cast<std::uint8_t>(Color);
}

}  // namespace

TGIFGlobalColors::TGIFGlobalColors()
    : Cells(static_cast<std::uint8_t*>(std::calloc(kColorCells, 1))) {
  if (!Cells) throw std::bad_alloc();
  Colors.reserve(Capacity);
}

std::uint8_t TGIFGlobalColors::Add(std::uint32_t Color) {
  const auto index = static_cast<std::uint8_t>(Colors.size());
  Colors.push_back(Color);
  Cells.get()[Color] = static_cast<std::uint8_t>(index + 1);
  return index;
}

void TGIFGlobalColors::Truncate(int Mark) {
  while (Count() > Mark) {
    Cells.get()[Colors.back()] = 0;
    Colors.pop_back();
  }
}

std::array<std::uint8_t, 768> TGIFGlobalColors::Triplets() const {
  std::array<std::uint8_t, 768> table{};
  for (std::size_t i = 0; i < Colors.size(); ++i) PutTriplet(&table[3 * i], Colors[i]);
  return table;
}

TGIFFrameColors::TGIFFrameColors() {
  Keys.fill(Empty);
  Used.reserve(Capacity + 1);
  Colors.reserve(Capacity);
}

void TGIFFrameColors::Clear() {
  for (const std::uint32_t slot : Used) Keys[slot] = Empty;
  Used.clear();
  Colors.clear();
}

int TGIFFrameColors::Insert(std::uint32_t Color) {
  // Fibonacci hashing spreads the near colours of a gradient over the slots.
  std::uint32_t slot = (Color * 2654435769u) >> 22;
  while (true) {
    if (Keys[slot] == Color) return Values[slot];
    if (Keys[slot] == Empty) break;
    slot = (slot + 1) & (Slots - 1);
  }
  if (Count() == Capacity) return -1;
  Keys[slot] = Color;
  Values[slot] = static_cast<std::uint8_t>(Colors.size());
  Used.push_back(slot);
  Colors.push_back(Color);
  return Values[slot];
}

std::vector<std::uint8_t> TGIFFrameColors::Triplets() const {
  std::vector<std::uint8_t> table(3 * Colors.size());
  for (std::size_t i = 0; i < Colors.size(); ++i) PutTriplet(&table[3 * i], Colors[i]);
  return table;
}

void ReduceFramePixels(std::span<const std::uint8_t> Bgr, int Colors, TGIFReducedFrame& Out) {
  const int count = static_cast<int>(Bgr.size() / 3);
  TGIFReducedFrame& out = Out;
  std::array<TRGBColor, TColorQuantizer::MaxColors> exported;
  int n = 0;
  {
    TColorQuantizer quantizer(Colors, TColorQuantizer::MaxDepth);
    quantizer.FeedPixels(Bgr.data(), count, 1, static_cast<std::ptrdiff_t>(Bgr.size()));
    n = quantizer.ExportColors(std::span(exported).first(static_cast<std::size_t>(Colors)));
  }
  out.Palette.assign(exported.begin(), exported.begin() + n);
  TNearestColorTable table;
  for (const TRGBColor& c : out.Palette) table.Add(c.R, c.G, c.B);
  // Each colour gets its nearest entry; a direct-mapped cache of recent colours spares the
  // search for the colours that repeat, as most do. A cell holds the colour plus one in its
  // low 32 bits (0 for none) and the entry above them.
  std::vector<std::uint64_t>& cache = out.Cache;
  cache.assign(std::size_t{1} << kCacheBits, 0);
  out.Indices.resize(static_cast<std::size_t>(count));
  // Each entry's most common colour is found by a majority vote on the way: a flat colour of
  // the screen (a window's white, among its antialiased edges) that most of an entry's pixels
  // have becomes that entry, so that those pixels stay exact.
  std::array<std::uint32_t, 256> candidate{};
  std::array<std::uint32_t, 256> votes{};
  const std::uint8_t* p = Bgr.data();
  for (std::uint8_t& index : out.Indices) {
    const std::uint32_t color = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    std::uint64_t& cell = cache[(color * 2654435769u) >> (32 - kCacheBits)];
    if (static_cast<std::uint32_t>(cell) != color + 1)
      cell = (std::uint64_t{table.Nearest(p[2], p[1], p[0])} << 32) | (color + 1);
    index = static_cast<std::uint8_t>(cell >> 32);
    if (votes[index] == 0) {
      candidate[index] = color;
      votes[index] = 1;
    } else {
      votes[index] += candidate[index] == color ? 1 : -1u;
    }
    p += 3;
  }
  std::array<std::uint32_t, 256> pixels{};
  std::array<std::uint32_t, 256> agree{};
  p = Bgr.data();
  for (const std::uint8_t index : out.Indices) {
    const std::uint32_t color = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    ++pixels[index];
    if (color == candidate[index]) ++agree[index];
    p += 3;
  }
  for (std::size_t i = 0; i < out.Palette.size(); ++i) {
    if (2 * std::uint64_t{agree[i]} <= pixels[i]) continue;
    out.Palette[i] = {static_cast<std::uint8_t>(candidate[i] >> 16),
                      static_cast<std::uint8_t>(candidate[i] >> 8),
                      static_cast<std::uint8_t>(candidate[i])};
  }
}

}  // namespace snapdeck
