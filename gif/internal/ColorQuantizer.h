#pragma once
// The octree quantiser that builds an optimised palette from 24-bit pixel rows. Colours are fed
// in raster order; the tree is pruned after every new colour so that it never holds more leaves
// than its colour limit, and the surviving leaves are exported depth first in slot order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "RGBColor.h"

namespace snapdeck {

class TDIBReader;

// A node of the octree. Nodes live in the quantiser's pool; links are pool indices, and NoNode
// marks an empty link. Sums are 64-bit so that large areas of one colour cannot overflow. A
// slot's Generation changes whenever its node is freed, which tells a cached link that it has
// gone stale.
struct alignas(64) TOctreeNode {
  static constexpr std::int16_t NoNode = -1;
  std::array<std::int16_t, 8> Kids{NoNode, NoNode, NoNode, NoNode, NoNode, NoNode, NoNode, NoNode};
  std::int16_t NextInLevel = NoNode;
  bool Terminal = false;
  std::uint8_t Level = 0;
  // The slots that lead from the root to this node, three bits a level (levels above 5 only).
  std::uint16_t Path = 0;
  std::uint32_t Generation = 0;
  std::uint64_t Hits = 0;
  std::uint64_t TotalR = 0;
  std::uint64_t TotalG = 0;
  std::uint64_t TotalB = 0;
};

class TColorQuantizer {
 public:
  static constexpr int MaxDepth = 8;
  static constexpr int MaxColors = 256;

  // ColorLimit must be within 1..256 (a palette holds no more) and TreeDepth within 1..8; other
  // values raise GIFException.
  TColorQuantizer(int ColorLimit, int TreeDepth);
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;
  ~TColorQuantizer() = default;

  // Feeds every pixel of a 24-bit reader, rows from the top, each row left to right.
  void FeedImage(TDIBReader& Reader);
  // The same for rows of blue, green, red bytes in memory.
  void FeedPixels(const std::uint8_t* Bgr, int Width, int Height, std::ptrdiff_t Stride);
  // The same for rows that become readable over time: before the feed reads a row it has not
  // been told of, Ready(Rows) waits until rows 0 to Rows - 1 may be read and returns how many
  // may be (at least Rows). Where Differs is given, it tells which blocks of Block pixels differ
  // from the block above, for each row from row 1 on: bit b % 64 of word b / 64 of that row's
  // (blocks + 63) / 64 words, set when block b differs; Ready covers those words too.
  void FeedPixels(const std::uint8_t* Bgr, int Width, int Height, std::ptrdiff_t Stride,
                  const std::function<int(int)>& Ready, const std::uint64_t* Differs = nullptr);

  // Counts Count pixels of one colour: the first as a single insertion followed by the merges
  // that keep the leaf limit, the rest in the terminal node the colour then reaches.
  void InsertColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint64_t Count = 1);
  // Merges the most recently created inner node of the deepest level that has one.
  void MergeDeepest();
  // Writes the mean colour of every leaf, depth first in slot order; returns how many.
  int ExportColors(std::span<TRGBColor> Colors) const;
  void FreeTree();

  int Leaves() const { return LeafTotal; }
  int Limit() const { return ColorLimit; }

 private:
  std::int16_t NewNode(int Level, unsigned Path);
  void ReleaseNode(std::int16_t Node);
  void CollectLeaves(std::int16_t Node, std::span<TRGBColor> Colors, int& Index) const;
  // Inserts as InsertColor does and returns the terminal node that took the pixels, or NoNode
  // when merges followed (the node may be gone).
  std::int16_t Insert(std::uint32_t Color, std::uint64_t Count);
  // The terminal node a colour reaches, or NoNode when its path is not complete.
  std::int16_t FindTerminal(std::uint32_t Color) const;

  // Runs of one colour are counted at once. A small direct-mapped cache remembers the terminal
  // node each recent colour reached, so that a colour met again skips the walk from the root.
  void CountRun(std::uint32_t Color, std::uint64_t Count);
  // The rest of CountRun, for colours whose path does not end in a leaf at level 5 or above.
  [[gnu::noinline]] void CountRunFromCache(std::uint32_t Color, std::uint64_t Count);
  template <class RowFn>
  void FeedRows(RowFn&& RowAt, int Width, int Height, const std::uint64_t* Differs = nullptr);

  std::vector<TOctreeNode> Pool;
  std::vector<std::int16_t> FreeSlots;
  std::int16_t Root = TOctreeNode::NoNode;
  int LeafTotal = 0;
  std::array<std::int16_t, MaxDepth> ReducibleByLevel{};
  int ColorLimit;
  int TreeDepth;

  // For each path through levels 0..4, the node at level 5 it leads to, the leaf that ends it
  // above, or NoNode while it is incomplete: a walk starts there instead of at the root.
  static constexpr int ShortcutLevel = 5;
  std::vector<std::int16_t> Shortcut;
  // For each cell of the high 5 bits of the channels (as TFastColorLookup numbers its cells),
  // the leaf at level 5 or above that holds all its colours, or NoNode.
  std::vector<std::int16_t> LeafOfCell;
  // Points every cell of a node at level 5 or above that has just become a leaf at it.
  void MarkLeafCells(std::int16_t Node, int Level);

  // Counts of pixels not yet added to their leaves, in 32-bit fields that one vector addition
  // a pixel fills. Blocks of rows whose colour changes at most pixels count here; FlushPending
  // adds them to the nodes' sums before a field could overflow.
  struct alignas(16) TPendingCount {
    std::uint32_t Blue = 0, Green = 0, Red = 0, Hits = 0;
  };
  // PendingBanks counts a node, taken in turn by neighbouring pixels: a pixel then need not
  // wait for the previous one's addition to the same leaf. The first PendingBanks counts, those
  // of NoNode, take the pixels of cells without a leaf, which are then counted again in order.
  static constexpr int PendingBanks = 4;
  std::vector<TPendingCount> Pending;
  static std::size_t PendingAt(std::int16_t Node, int Bank) {
    return static_cast<std::size_t>(Node + 1) * PendingBanks + static_cast<std::size_t>(Bank);
  }
  std::uint32_t PendingPixels = 0;
  void FlushPending();
  // Counts the Block pixels of a block that more pixels of its row follow, in their order.
  void CountBusyBlock(const std::uint8_t* Bgr);
  // The same with SSSE3, where the processor has it.
  void CountBusyBlockSSSE3(const std::uint8_t* Bgr);
  static bool HasSSSE3();
  // After a busy block's pixels went to their leaves' pending counts: where some had no leaf,
  // takes them back from NoNode's counts and counts them again in their order.
  void RecountPixelsWithoutLeaf(const std::uint8_t* Bgr, const std::uint16_t* Cells);

  struct TCachedColor {
    std::uint32_t Key;
    std::uint32_t Generation;
    std::int16_t Node;
  };
  static constexpr int CacheBits = 12;
  std::vector<TCachedColor> Cache;
};

}  // namespace snapdeck
