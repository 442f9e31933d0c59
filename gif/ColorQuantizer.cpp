// The octree quantiser. Nodes are kept in a pool and linked by index, so that building a tree
// costs no allocation per pixel; runs of one colour are counted at once, and recent colours find
// their terminal node through a cache instead of a walk from the root.
//
// The fast paths below give exactly the tree and the sums of feeding every pixel one at a time,
// because of these invariants:
// - Only terminal nodes hold counts. A merge adds its leaves' counts into the node it turns
//   into a leaf, and no decision (which node is created, which is merged next) ever reads a
//   count: the tree's shape depends only on the order in which new colours arrive. So the
//   pixels of a colour the tree already holds may be counted at any later time, at the
//   terminal node the colour reaches then: a merge in between has folded the earlier leaf into
//   that node, with the same sums either way. Runs, repeated blocks and the cache rest on this.
// - A terminal node never gets children, so it stays the terminal node of its colours until a
//   merge frees it. Freeing a node bumps the generation of its pool slot, and the slot's next
//   node keeps that generation; a cached (colour, generation, node) is thus valid exactly while
//   the generations agree, and the cache follows every merge without being visited.
// - The level-5 table holds, for each path through levels 0..4, the node at level 5 it leads to
//   or the leaf above that ends it. Nodes at levels 1..5 are freed only by a merge above level
//   5, which points the whole range of paths through the merged node at it; merges at level 5
//   and below keep the level-5 node. So the table never names a freed node. The cell table
//   names the leaves at level 5 and above by the lookup's cells, and the same merges keep it.
// - Pixels of blocks whose colour changes at most pixels go to pending counts beside their
//   leaf, four per leaf taken in turn so that neighbours do not wait on each other's sums; a
//   merge folds them in with the leaf's own, and the end of the feed adds them to the leaves.

#include "ColorQuantizer.h"

#include <algorithm>

#include "BlockCells.h"
#include "BlockCellsSSSE3.h"
#include "DIB.h"
#include "PixelRows.h"
#include "ReductionTexts.h"
#include "gif/GIFTypes.h"

#if defined(SNAPDECK_BLOCK_CELLS_SSSE3)
#define SNAPDECK_QUANTIZER_SSSE3 1
#endif

namespace snapdeck {

namespace {

using pixelrows::Block;
using pixelrows::LoadPixel;
using pixelrows::LoadPixelWide;
using pixelrows::PixelsEqual;

constexpr std::uint32_t EmptyKey = 0xFFFFFFFFu;  // No 24-bit colour has this value.

// Bit i of a byte moved to bit 3i.
constexpr std::array<std::uint32_t, 256> SpreadBits = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    for (int bit = 0; bit < 8; ++bit) table[v] |= ((v >> bit) & 1u) << (3 * bit);
  }
  return table;
}();

// The slots of every level at once: bit 7 - L of red, green and blue in bits 23 - 3L down.
std::uint32_t SlotsOf(std::uint32_t Color) {
  return (SpreadBits[Color >> 16] << 2) | (SpreadBits[(Color >> 8) & 0xFF] << 1) |
         SpreadBits[Color & 0xFF];
}

// The lookup's cell of a colour (red in bits 16..23, blue in the low byte): the high 5 bits of
// blue, then green, then red.
std::uint32_t CellOfColor(std::uint32_t Color) {
  return ((Color & 0xF8) << 7) | ((Color & 0xF800) >> 6) | ((Color >> 19) & 0x1F);
}

// Adds one pixel to a pending count: its blue, green and red and a hit.
template <class TPendingCount>
void AddPending(TPendingCount& Count, std::uint32_t Color) {
#if defined(__SSE2__)
  // The pixel's bytes with a 1 above them, widened to four 32-bit lanes.
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(Color | 0x01000000u));
  const __m128i pixel = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
  auto* at = reinterpret_cast<__m128i*>(&Count);
  _mm_store_si128(at, _mm_add_epi32(_mm_load_si128(at), pixel));
#else
  Count.Blue += Color & 0xFFu;
  Count.Green += (Color >> 8) & 0xFFu;
  Count.Red += Color >> 16;
  ++Count.Hits;
#endif
}

void AddCount(TOctreeNode& Node, std::uint32_t Color, std::uint64_t Count) {
  Node.Hits += Count;
  Node.TotalR += Count * (Color >> 16);
  Node.TotalG += Count * ((Color >> 8) & 0xFF);
  Node.TotalB += Count * (Color & 0xFF);
}

}  // namespace

TColorQuantizer::TColorQuantizer(int ColorLimit_, int TreeDepth_)
    : ColorLimit(ColorLimit_), TreeDepth(TreeDepth_) {
  // A limit of 0 would leave MergeDeepest nothing to merge once the root is a leaf.
  if (ColorLimit < 1 || ColorLimit > MaxColors) throw GIFException(sInvalidColorLimit);
  if (TreeDepth < 1 || TreeDepth > MaxDepth) throw GIFException(sInvalidTreeDepth);
  ReducibleByLevel.fill(TOctreeNode::NoNode);
  // Every inner node lies above some leaf, and at most one leaf more than the limit and its
  // new inner nodes exist before the merges that follow an insertion.
  Pool.reserve(static_cast<std::size_t>(ColorLimit + 1) * static_cast<std::size_t>(TreeDepth + 1) +
               1);
  Pending.resize(PendingBanks);
  if (TreeDepth > ShortcutLevel) {
    Shortcut.assign(std::size_t{1} << (3 * ShortcutLevel), TOctreeNode::NoNode);
    LeafOfCell.assign(Shortcut.size(), TOctreeNode::NoNode);
  }
}

std::int16_t TColorQuantizer::NewNode(int Level, unsigned Path) {
  std::int16_t node;
  if (!FreeSlots.empty()) {
    node = FreeSlots.back();
    FreeSlots.pop_back();
    const std::uint32_t generation = Pool[static_cast<std::size_t>(node)].Generation;
    Pool[static_cast<std::size_t>(node)] = TOctreeNode{};
    Pool[static_cast<std::size_t>(node)].Generation = generation;
  } else {
    node = static_cast<std::int16_t>(Pool.size());
    Pool.emplace_back();
    Pending.resize(Pending.size() + PendingBanks);
  }
  TOctreeNode& n = Pool[static_cast<std::size_t>(node)];
  n.Terminal = Level == TreeDepth;
  n.Level = static_cast<std::uint8_t>(Level);
  n.Path = static_cast<std::uint16_t>(Path);
  if (n.Terminal) {
    ++LeafTotal;
  } else {
    n.NextInLevel = ReducibleByLevel[static_cast<std::size_t>(Level)];
    ReducibleByLevel[static_cast<std::size_t>(Level)] = node;
  }
  return node;
}

void TColorQuantizer::ReleaseNode(std::int16_t Node) {
  // Kids are released 7 down to 0; a released kid of a merge is always a leaf.
  TOctreeNode& n = Pool[static_cast<std::size_t>(Node)];
  for (int slot = 7; slot >= 0; --slot) {
    const std::int16_t kid = n.Kids[static_cast<std::size_t>(slot)];
    if (kid != TOctreeNode::NoNode) ReleaseNode(kid);
  }
  ++n.Generation;
  std::fill_n(Pending.begin() + static_cast<std::ptrdiff_t>(PendingAt(Node, 0)), PendingBanks,
              TPendingCount{});
  FreeSlots.push_back(Node);
}

std::int16_t TColorQuantizer::Insert(std::uint32_t Color, std::uint64_t Count) {
  const std::uint32_t R = Color >> 16, G = (Color >> 8) & 0xFF, B = Color & 0xFF;
  // The slots of every level at once: bit 7 - L of red, green and blue in bits 23 - 3L down.
  const std::uint32_t slots = (SpreadBits[R] << 2) | (SpreadBits[G] << 1) | SpreadBits[B];
  auto slotAt = [&](int level) { return (slots >> (21 - 3 * level)) & 7u; };
  std::int16_t node = TOctreeNode::NoNode;
  int level = 0;
  unsigned path = 0;
  if (!Shortcut.empty()) {
    path = slots >> (3 * (MaxDepth - ShortcutLevel));
    node = Shortcut[path];
    level = ShortcutLevel;
  }
  if (node == TOctreeNode::NoNode) {
    if (Root == TOctreeNode::NoNode) Root = NewNode(0, 0);
    node = Root;
    level = 0;
    path = 0;
  }
  bool created = false;
  for (; !Pool[static_cast<std::size_t>(node)].Terminal; ++level) {
    const unsigned slot = slotAt(level);
    if (level < ShortcutLevel) path = (path << 3) | slot;
    std::int16_t kid = Pool[static_cast<std::size_t>(node)].Kids[slot];
    if (kid == TOctreeNode::NoNode) {
      kid = NewNode(level + 1, path);
      Pool[static_cast<std::size_t>(node)].Kids[slot] = kid;
      created = true;
    }
    if (level + 1 == ShortcutLevel && !Shortcut.empty()) Shortcut[path] = kid;
    node = kid;
  }
  // Merges free only leaves and fold their counts into the parent, and they never look at
  // counts: adding the whole run before merging gives the same tree and sums as adding its
  // first pixel before and the rest after.
  TOctreeNode& leaf = Pool[static_cast<std::size_t>(node)];
  leaf.Hits += Count;
  leaf.TotalR += Count * static_cast<std::uint64_t>(R);
  leaf.TotalG += Count * static_cast<std::uint64_t>(G);
  leaf.TotalB += Count * static_cast<std::uint64_t>(B);
  if (!created || LeafTotal <= ColorLimit) return node;
  while (LeafTotal > ColorLimit) MergeDeepest();
  return TOctreeNode::NoNode;
}

void TColorQuantizer::InsertColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                  std::uint64_t Count) {
  if (Count == 0) return;
  Insert((std::uint32_t{R} << 16) | (std::uint32_t{G} << 8) | B, Count);
}

void TColorQuantizer::MergeDeepest() {
  int level = TreeDepth - 1;
  while (level > 0 && ReducibleByLevel[static_cast<std::size_t>(level)] == TOctreeNode::NoNode) {
    --level;
  }
  const std::int16_t node = ReducibleByLevel[static_cast<std::size_t>(level)];
  if (node == TOctreeNode::NoNode) return;  // Only a limit of 0 could get here; it is refused.
  TOctreeNode& n = Pool[static_cast<std::size_t>(node)];
  ReducibleByLevel[static_cast<std::size_t>(level)] = n.NextInLevel;
  std::uint64_t hits = 0, r = 0, g = 0, b = 0;
  int kids = 0;
  for (std::int16_t& kid : n.Kids) {
    if (kid == TOctreeNode::NoNode) continue;
    const TOctreeNode& k = Pool[static_cast<std::size_t>(kid)];
    hits += k.Hits;
    r += k.TotalR;
    g += k.TotalG;
    b += k.TotalB;
    for (int bank = 0; bank < PendingBanks; ++bank) {
      const TPendingCount& p = Pending[PendingAt(kid, bank)];
      hits += p.Hits;
      r += p.Red;
      g += p.Green;
      b += p.Blue;
    }
    ReleaseNode(kid);
    kid = TOctreeNode::NoNode;
    ++kids;
  }
  n.Hits += hits;
  n.TotalR = r;
  n.TotalG = g;
  n.TotalB = b;
  n.Terminal = true;
  n.NextInLevel = TOctreeNode::NoNode;
  LeafTotal -= kids - 1;
  // Every path through a node that became a leaf above level 5 now ends at it; a node of
  // level 5 that became a leaf stays where its path leads.
  if (!Shortcut.empty() && level <= ShortcutLevel) {
    const int spread = 3 * (ShortcutLevel - level);
    const auto first = static_cast<std::size_t>(n.Path) << spread;
    const std::size_t count = std::size_t{1} << spread;
    if (level < ShortcutLevel)
      std::fill_n(Shortcut.begin() + static_cast<std::ptrdiff_t>(first), count, node);
    MarkLeafCells(node, level);
  }
}

void TColorQuantizer::MarkLeafCells(std::int16_t Node, int Level) {
  // The node's path fixes the high Level bits of each channel; the cells of every value of the
  // remaining 5 - Level bits lie under it.
  const unsigned path = Pool[static_cast<std::size_t>(Node)].Path;
  unsigned r = 0, g = 0, b = 0;
  for (int l = 0; l < Level; ++l) {
    const unsigned slot = (path >> (3 * (Level - 1 - l))) & 7u;
    r = (r << 1) | (slot >> 2);
    g = (g << 1) | ((slot >> 1) & 1u);
    b = (b << 1) | (slot & 1u);
  }
  const int free = ShortcutLevel - Level;
  const unsigned span = 1u << free;
  for (unsigned bl = 0; bl < span; ++bl) {
    for (unsigned gl = 0; gl < span; ++gl) {
      const unsigned rowCell = (((b << free) | bl) << 10) | (((g << free) | gl) << 5) | (r << free);
      std::fill_n(LeafOfCell.begin() + static_cast<std::ptrdiff_t>(rowCell), span, Node);
    }
  }
}

int TColorQuantizer::ExportColors(std::span<TRGBColor> Colors) const {
  int index = 0;
  if (Root != TOctreeNode::NoNode) CollectLeaves(Root, Colors, index);
  return index;
}

void TColorQuantizer::CollectLeaves(std::int16_t Node, std::span<TRGBColor> Colors,
                                    int& Index) const {
  const TOctreeNode& n = Pool[static_cast<std::size_t>(Node)];
  if (n.Terminal) {
    if (static_cast<std::size_t>(Index) >= Colors.size()) return;
    TRGBColor c;
    if (n.Hits != 0) {
      c.R = static_cast<std::uint8_t>(n.TotalR / n.Hits);
      c.G = static_cast<std::uint8_t>(n.TotalG / n.Hits);
      c.B = static_cast<std::uint8_t>(n.TotalB / n.Hits);
    }
    Colors[static_cast<std::size_t>(Index++)] = c;
    return;
  }
  for (const std::int16_t kid : n.Kids) {
    if (kid != TOctreeNode::NoNode) CollectLeaves(kid, Colors, Index);
  }
}

void TColorQuantizer::FreeTree() {
  Pool.clear();
  FreeSlots.clear();
  Root = TOctreeNode::NoNode;
  LeafTotal = 0;
  ReducibleByLevel.fill(TOctreeNode::NoNode);
  Cache.clear();
  Pending.assign(PendingBanks, TPendingCount{});
  PendingPixels = 0;
  std::fill(Shortcut.begin(), Shortcut.end(), TOctreeNode::NoNode);
  std::fill(LeafOfCell.begin(), LeafOfCell.end(), TOctreeNode::NoNode);
}

std::int16_t TColorQuantizer::FindTerminal(std::uint32_t Color) const {
  const std::uint32_t slots = SlotsOf(Color);
  std::int16_t node = Root;
  int level = 0;
  if (!Shortcut.empty()) {
    const std::int16_t leaf = LeafOfCell[CellOfColor(Color)];
    if (leaf != TOctreeNode::NoNode) return leaf;
    node = Shortcut[slots >> (3 * (MaxDepth - ShortcutLevel))];
    level = ShortcutLevel;
  }
  while (node != TOctreeNode::NoNode && !Pool[static_cast<std::size_t>(node)].Terminal) {
    node = Pool[static_cast<std::size_t>(node)].Kids[(slots >> (21 - 3 * level)) & 7u];
    ++level;
  }
  return node;
}

inline void TColorQuantizer::CountRun(std::uint32_t Color, std::uint64_t Count) {
  // Where the colour's cell lies under a leaf at level 5 or above, that leaf is its terminal
  // node. In a tree of 256 leaves most colours of a photograph end there, and this test is
  // cheaper and better predicted than the cache's.
  if (!LeafOfCell.empty()) {
    const std::int16_t leaf = LeafOfCell[CellOfColor(Color)];
    if (leaf != TOctreeNode::NoNode) {
      AddCount(Pool[static_cast<std::size_t>(leaf)], Color, Count);
      return;
    }
  }
  CountRunFromCache(Color, Count);
}

void TColorQuantizer::CountRunFromCache(std::uint32_t Color, std::uint64_t Count) {
  // Fibonacci hashing spreads neighbouring colours (which differ in their low bits) over the
  // direct-mapped cache; a collision only costs a walk.
  TCachedColor& cached = Cache[(Color * 0x9E3779B1u) >> (32 - CacheBits)];
  if (cached.Key == Color) {
    TOctreeNode& n = Pool[static_cast<std::size_t>(cached.Node)];
    if (n.Generation == cached.Generation) {
      AddCount(n, Color, Count);
      return;
    }
  }
  // Most colours missing from the cache still end at a node that exists: no node is created
  // and no merge follows, so the walk needs none of the insertion's bookkeeping.
  std::int16_t node = FindTerminal(Color);
  if (node != TOctreeNode::NoNode) {
    TOctreeNode& n = Pool[static_cast<std::size_t>(node)];
    AddCount(n, Color, Count);
    cached = {Color, n.Generation, node};
    return;
  }
  node = Insert(Color, Count);
  if (node == TOctreeNode::NoNode) {
    cached.Key = EmptyKey;
  } else {
    cached = {Color, Pool[static_cast<std::size_t>(node)].Generation, node};
  }
}

namespace {

// Calls Run(colour, count) for each run of one colour in a block of Count pixels (at most
// Block), each pixel counting Weight times. Followed: more pixels of the row come after the
// block, so its last pixel may be read four bytes wide.
template <class RunFn>
void ForEachRun(const std::uint8_t* Bgr, int Count, std::uint32_t Weight, bool Followed,
                RunFn&& Run) {
#if defined(__SSE2__)
  // A whole block with bytes after it: the run starts come from one comparison of the block
  // with itself shifted by a pixel.
  if (Count == Block && Followed) {
    std::uint64_t starts = pixelrows::RunStarts(Bgr);
    int runStart = 0;
    while (starts != 0) {
      // Bit 3k marks pixel k + 1; (3k x 43) >> 7 is k for every k below 128.
      const int next = ((__builtin_ctzll(starts) * 43) >> 7) + 1;
      Run(LoadPixelWide(Bgr + 3 * std::ptrdiff_t{runStart}),
          std::uint64_t{Weight} * static_cast<std::uint32_t>(next - runStart));
      runStart = next;
      starts &= starts - 1;
    }
    Run(LoadPixelWide(Bgr + 3 * std::ptrdiff_t{runStart}),
        std::uint64_t{Weight} * static_cast<std::uint32_t>(Block - runStart));
    return;
  }
#endif
  std::uint32_t run = LoadPixel(Bgr);
  int runStart = 0;
  for (int x = 1; x < Count; ++x) {
    // Within a block the byte after a pixel belongs to the next one, except after the last.
    const std::uint8_t* p = Bgr + 3 * std::ptrdiff_t{x};
    const std::uint32_t c = x + 1 < Count ? LoadPixelWide(p) : LoadPixel(p);
    if (c != run) {
      Run(run, std::uint64_t{Weight} * static_cast<std::uint32_t>(x - runStart));
      run = c;
      runStart = x;
    }
  }
  Run(run, std::uint64_t{Weight} * static_cast<std::uint32_t>(Count - runStart));
}

// Calls Visit(block, count, weight, followed) for the blocks of rows 0..Height - 1, in raster
// order except for blocks equal to the block above: a block equal to the block above brings no
// new colour, so its pixels need not be counted in order. Each column of blocks visits the top
// block of a stack of equal blocks once when it is met and once more, weighted by the rest of
// the stack, when the stack ends. The arguments are those of ForEachRun.
template <class RowFn, class BlockFn>
void WalkBlocks(RowFn&& RowAt, int Width, int Height, BlockFn&& Visit) {
  if (Width <= 0 || Height <= 0) return;
  const int blocks = (Width + Block - 1) / Block;
  std::vector<std::uint32_t> stacked(static_cast<std::size_t>(blocks), 0);
  std::vector<int> top(static_cast<std::size_t>(blocks), 0);
  auto widthOf = [&](int b) { return std::min(Block, Width - b * Block); };
  const std::uint8_t* above = nullptr;
  for (int y = 0; y < Height; ++y) {
    const std::uint8_t* row = RowAt(y);
    for (int b = 0; b < blocks; ++b) {
      const std::ptrdiff_t offset = 3 * std::ptrdiff_t{b} * Block;
      const std::uint8_t* block = row + offset;
      const auto at = static_cast<std::size_t>(b);
      if (above != nullptr && PixelsEqual(block, above + offset, widthOf(b))) {
        ++stacked[at];
        continue;
      }
      if (stacked[at] != 0) {
        Visit(RowAt(top[at]) + offset, widthOf(b), stacked[at], b + 1 < blocks);
        stacked[at] = 0;
      }
      Visit(block, widthOf(b), 1u, b + 1 < blocks);
      top[at] = y;
    }
    above = row;
  }
  for (int b = 0; b < blocks; ++b) {
    const auto at = static_cast<std::size_t>(b);
    if (stacked[at] != 0) {
      Visit(RowAt(top[at]) + 3 * std::ptrdiff_t{b} * Block, widthOf(b), stacked[at],
            b + 1 < blocks);
    }
  }
}

// The same walk where the blocks that differ from the block above are known: bit b % 64 of word
// b / 64 of row y's WordsPerRow words in Differs is set when block b of row y differs from block
// b of row y - 1 (row 0 has no words). Only those blocks are looked at; a stack of equal blocks
// is the rows between two visits of its column.
template <class RowFn, class BlockFn>
void WalkMarkedBlocks(RowFn&& RowAt, int Width, int Height, const std::uint64_t* Differs,
                      BlockFn&& Visit) {
  if (Width <= 0 || Height <= 0) return;
  const int blocks = (Width + Block - 1) / Block;
  const auto words = static_cast<std::size_t>((blocks + 63) / 64);
  // The row at which each column of blocks was last visited.
  std::vector<int> top(static_cast<std::size_t>(blocks), 0);
  auto widthOf = [&](int b) { return std::min(Block, Width - b * Block); };
  const std::uint8_t* row = RowAt(0);
  for (int b = 0; b < blocks; ++b)
    Visit(row + 3 * std::ptrdiff_t{b} * Block, widthOf(b), 1u, b + 1 < blocks);
  for (int y = 1; y < Height; ++y) {
    // The row first: its marks may be read once it may be.
    row = RowAt(y);
    const std::uint64_t* marks = Differs + static_cast<std::size_t>(y - 1) * words;
    for (std::size_t w = 0; w < words; ++w) {
      for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
        const int b = static_cast<int>(w * 64) + __builtin_ctzll(bits);
        const std::ptrdiff_t offset = 3 * std::ptrdiff_t{b} * Block;
        int& last = top[static_cast<std::size_t>(b)];
        if (y - last > 1) {
          Visit(RowAt(last) + offset, widthOf(b), static_cast<std::uint32_t>(y - last - 1),
                b + 1 < blocks);
        }
        Visit(row + offset, widthOf(b), 1u, b + 1 < blocks);
        last = y;
      }
    }
  }
  for (int b = 0; b < blocks; ++b) {
    const int last = top[static_cast<std::size_t>(b)];
    if (Height - last > 1) {
      Visit(RowAt(last) + 3 * std::ptrdiff_t{b} * Block, widthOf(b),
            static_cast<std::uint32_t>(Height - last - 1), b + 1 < blocks);
    }
  }
}

// The number of set bits of RunStarts, without a call where the processor's instruction may
// be missing.
int RunStartCount(std::uint64_t Starts) {
  Starts = Starts - ((Starts >> 1) & 0x5555555555555555ull);
  Starts = (Starts & 0x3333333333333333ull) + ((Starts >> 2) & 0x3333333333333333ull);
  Starts = (Starts + (Starts >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((Starts * 0x0101010101010101ull) >> 56);
}

// A block with at least this many run starts (of Block - 1) is counted pixel by pixel, and so
// are the next BusyBlocksAhead blocks.
constexpr int BusyRunStarts = 6;
constexpr int BusyBlocksAhead = 3;

}  // namespace

void TColorQuantizer::FlushPending() {
  for (std::size_t i = PendingBanks; i < Pending.size(); ++i) {
    TPendingCount& p = Pending[i];
    TOctreeNode& n = Pool[i / PendingBanks - 1];
    n.Hits += p.Hits;
    n.TotalR += p.Red;
    n.TotalG += p.Green;
    n.TotalB += p.Blue;
    p = {};
  }
  PendingPixels = 0;
}

void TColorQuantizer::RecountPixelsWithoutLeaf(const std::uint8_t* Bgr,
                                               const std::uint16_t* Cells) {
  TPendingCount* spare = &Pending[PendingAt(TOctreeNode::NoNode, 0)];
  bool any = false;
  for (int bank = 0; bank < PendingBanks; ++bank) any |= spare[bank].Hits != 0;
  if (!any) [[likely]]
    return;
  std::fill_n(spare, PendingBanks, TPendingCount{});
  // Which pixels those were, before the first of them changes the tree; each may be a new colour
  // and goes in its turn.
  unsigned without = 0;
  for (int i = 0; i < Block; ++i) {
    if (LeafOfCell[Cells[i]] == TOctreeNode::NoNode) without |= 1u << i;
  }
  for (; without != 0; without &= without - 1) {
    const int i = __builtin_ctz(without);
    CountRunFromCache(LoadPixelWide(Bgr + 3 * std::ptrdiff_t{i}), 1);
  }
}

void TColorQuantizer::CountBusyBlock(const std::uint8_t* Bgr) {
  // Each field of a pending count takes at most 255 a pixel; flushing every 2^20 pixels keeps
  // them far below 2^32.
  if (PendingPixels >= (1u << 20)) FlushPending();
  PendingPixels += Block;
  alignas(16) std::uint16_t cells[Block];
  ChooseBlockCells()(Bgr, cells);
  // Every pixel goes to its leaf's counts, without a test: a pixel without a leaf goes to
  // NoNode's, and RecountPixelsWithoutLeaf then finds them.
#pragma GCC unroll 16
  for (int i = 0; i < Block; ++i) {
    AddPending(Pending[PendingAt(LeafOfCell[cells[i]], i % PendingBanks)],
               LoadPixelWide(Bgr + 3 * std::ptrdiff_t{i}));
  }
  RecountPixelsWithoutLeaf(Bgr, cells);
}

#if defined(SNAPDECK_QUANTIZER_SSSE3)

bool TColorQuantizer::HasSSSE3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}

namespace {

// Masks for pshufb that widen pixel j of a 16-byte load to the lanes blue, green, red, 0. The
// loads start at bytes 0, 12 and 24 of the block, where pixel j of the four lies at byte 3j
// (masks 0..3), and at byte 32, so as not to read past the block, where it lies at 3j + 4 (masks
// 4..7).
struct TPixelMasks {
  alignas(16) std::int8_t Bytes[8][16];
};
constexpr TPixelMasks PixelMasks = [] {
  TPixelMasks m{};
  for (int k = 0; k < 8; ++k) {
    const int at = 3 * (k % 4) + (k >= 4 ? 4 : 0);
    for (int i = 0; i < 16; ++i) {
      m.Bytes[k][i] =
          i % 4 == 0 && i < 12 ? static_cast<std::int8_t>(at + i / 4) : std::int8_t{-128};
    }
  }
  return m;
}();

}  // namespace

__attribute__((target("ssse3"))) void TColorQuantizer::CountBusyBlockSSSE3(
    const std::uint8_t* Bgr) {
  if (PendingPixels >= (1u << 20)) FlushPending();
  PendingPixels += Block;
  alignas(16) std::uint16_t cells[Block];
  blockcells::CellsWithSSSE3(Bgr, cells);
  const std::int16_t* leafOf = LeafOfCell.data();
  // Each pixel's lanes come from one shuffle of a load that holds four pixels.
  const __m128i hit = _mm_setr_epi32(0, 0, 0, 1);
  const auto* masks = reinterpret_cast<const __m128i*>(PixelMasks.Bytes);
  // The counts of node 0; NoNode's lie before them.
  TPendingCount* counts = Pending.data() + PendingAt(0, 0);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const int at = k < 3 ? 12 * k : 32;
    const __m128i* mask = masks + (k < 3 ? 0 : 4);
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bgr + at));
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const __m128i pixel = _mm_or_si128(_mm_shuffle_epi8(group, _mm_load_si128(mask + j)), hit);
      const int bank = (4 * k + j) % PendingBanks;
      auto* count = reinterpret_cast<__m128i*>(
          counts + std::ptrdiff_t{PendingBanks} * leafOf[cells[4 * k + j]] + bank);
      _mm_store_si128(count, _mm_add_epi32(_mm_load_si128(count), pixel));
    }
  }
  RecountPixelsWithoutLeaf(Bgr, cells);
}

#else

bool TColorQuantizer::HasSSSE3() {
  return false;
}

void TColorQuantizer::CountBusyBlockSSSE3(const std::uint8_t* Bgr) {
  CountBusyBlock(Bgr);
}

#endif

template <class RowFn>
void TColorQuantizer::FeedRows(RowFn&& RowAt, int Width, int Height, const std::uint64_t* Differs) {
  if (Width <= 0 || Height <= 0) return;
  if (Cache.empty()) Cache.assign(std::size_t{1} << CacheBits, {EmptyKey, 0, TOctreeNode::NoNode});
  auto run = [this](std::uint32_t Color, std::uint64_t Count) { CountRun(Color, Count); };
  // Photographs change colour at almost every pixel: there a run walk costs more than it saves.
  // A block with many run starts is counted pixel by pixel, and so are the few blocks after it,
  // without the test.
  int busyAhead = 0;
  static const bool ssse3 = HasSSSE3();
  auto visit = [&](const std::uint8_t* Bgr, int Count, std::uint32_t Weight, bool Followed) {
#if defined(__SSE2__)
    if (Weight == 1 && Count == Block && Followed && !LeafOfCell.empty()) {
      if (busyAhead > 0 || RunStartCount(pixelrows::RunStarts(Bgr)) >= BusyRunStarts) {
        busyAhead = busyAhead > 0 ? busyAhead - 1 : BusyBlocksAhead;
        if (ssse3) {
          CountBusyBlockSSSE3(Bgr);
        } else {
          CountBusyBlock(Bgr);
        }
        return;
      }
    }
#endif
    ForEachRun(Bgr, Count, Weight, Followed, run);
  };
  if (Differs != nullptr) {
    WalkMarkedBlocks(RowAt, Width, Height, Differs, visit);
  } else {
    WalkBlocks(RowAt, Width, Height, visit);
  }
  FlushPending();
}

void TColorQuantizer::FeedPixels(const std::uint8_t* Bgr, int Width, int Height,
                                 std::ptrdiff_t Stride) {
  FeedRows([&](int y) { return Bgr + y * Stride; }, Width, Height);
}

void TColorQuantizer::FeedPixels(const std::uint8_t* Bgr, int Width, int Height,
                                 std::ptrdiff_t Stride, const std::function<int(int)>& Ready,
                                 const std::uint64_t* Differs) {
  int ready = 0;
  FeedRows(
      [&](int y) {
        if (y >= ready) ready = Ready(y + 1);
        return Bgr + y * Stride;
      },
      Width, Height, Differs);
}

void TColorQuantizer::FeedImage(TDIBReader& Reader) {
  FeedRows([&](int y) { return Reader.ConstRowBits(y); }, Reader.Width(), Reader.Height());
}

}  // namespace snapdeck
