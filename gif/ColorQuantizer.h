#pragma once
// The octree quantiser that builds an optimised palette from 24-bit pixel rows. Colours are fed
// in raster order; the tree is pruned after every new colour so that it never holds more leaves
// than its colour limit, and the surviving leaves are exported depth first in slot order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/RGBColor.h"

namespace snapdeck {

class TDIB;

// A node of the octree. Nodes live in the quantiser's pool; links are pool indices, and
// NoNode marks an empty link. Sums are 64-bit so that large areas of one colour cannot overflow.
struct TOctreeNode {
  static constexpr std::int32_t NoNode = -1;
  std::array<std::int32_t, 8> Kids{NoNode, NoNode, NoNode, NoNode, NoNode, NoNode, NoNode, NoNode};
  std::int32_t NextInLevel = NoNode;
  bool Terminal = false;
  std::uint64_t Hits = 0;
  std::uint64_t TotalR = 0;
  std::uint64_t TotalG = 0;
  std::uint64_t TotalB = 0;
};

class TColorQuantizer {
 public:
  static constexpr int MaxDepth = 8;

  // ColorLimit must be at least 1 and TreeDepth within 1..8; other values raise GIFException.
  TColorQuantizer(int ColorLimit, int TreeDepth);
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;
  ~TColorQuantizer() = default;

  // Feeds every pixel of a 24-bit reader, rows from the top, each row left to right.
  void FeedImage(TDIB& Reader);
  // The same for rows of blue, green, red bytes in memory.
  void FeedPixels(const std::uint8_t* Bgr, int Width, int Height, std::ptrdiff_t Stride);

  // Counts Count pixels of one colour: the first as a single insertion followed by the merges
  // that keep the leaf limit, the rest in the terminal node the colour then reaches.
  void InsertColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint64_t Count = 1);
  // Merges the most recently created inner node of the deepest level that has one.
  void MergeDeepest();
  // Writes the mean colour of every leaf, depth first in slot order; returns how many.
  int ExportColors(std::span<TRGBColor> Colors);
  void FreeTree();

  int Leaves() const { return LeafTotal; }
  int Limit() const { return ColorLimit; }

 private:
  std::int32_t NewNode(int Level);
  void ReleaseNode(std::int32_t Node);
  void CollectLeaves(std::int32_t Node, std::span<TRGBColor> Colors, int& Index) const;

  // Pixels are gathered per batch into a small open-addressing table of distinct colours and
  // inserted in the order of their first appearance in the batch, each with its count. Repeated
  // colours never change the tree's shape and merges never look at counts, so the tree is the
  // same as after inserting pixel by pixel.
  void CountRun(std::uint32_t Color, std::uint32_t Count);
  void FlushBatch();

  std::vector<TOctreeNode> Pool;
  std::vector<std::int32_t> FreeSlots;
  std::int32_t Root = TOctreeNode::NoNode;
  int LeafTotal = 0;
  std::array<std::int32_t, MaxDepth> ReducibleByLevel{};
  int ColorLimit;
  int TreeDepth;

  static constexpr int BatchBits = 15;
  static constexpr std::uint32_t EmptyKey = 0xFFFFFFFFu;
  std::vector<std::uint32_t> BatchKeys;
  std::vector<std::uint32_t> BatchCounts;
  std::vector<std::uint32_t> BatchOrder;
  std::uint64_t BatchPixels = 0;
};

}  // namespace snapdeck
