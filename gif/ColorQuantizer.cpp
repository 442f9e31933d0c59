// The octree quantiser. Nodes are kept in a pool and linked by index, so that building a tree
// costs no allocation per pixel; runs of one colour and repeats within a batch are counted
// before they reach the tree.

#include "gif/ColorQuantizer.h"

#include "gif/GIFTypes.h"
#include "gif/ReductionTexts.h"

namespace snapdeck {

namespace {

// A pixel of a 24-bit row as a key: blue in the low byte, then green, then red.
inline std::uint32_t LoadPixel(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

inline std::uint32_t HashKey(std::uint32_t key, int bits) {
  return (key * 0x9E3779B1u) >> (32 - bits);
}

}  // namespace

TColorQuantizer::TColorQuantizer(int ColorLimit_, int TreeDepth_)
    : ColorLimit(ColorLimit_), TreeDepth(TreeDepth_) {
  // A limit of 0 would leave MergeDeepest nothing to merge once the root is a leaf.
  if (ColorLimit < 1) throw GIFException(sInvalidColorLimit);
  if (TreeDepth < 1 || TreeDepth > MaxDepth) throw GIFException(sInvalidTreeDepth);
  ReducibleByLevel.fill(TOctreeNode::NoNode);
  Pool.reserve((static_cast<std::size_t>(ColorLimit) + 1) * (TreeDepth + 1) + 1);
}

std::int32_t TColorQuantizer::NewNode(int Level) {
  std::int32_t node;
  if (!FreeSlots.empty()) {
    node = FreeSlots.back();
    FreeSlots.pop_back();
    Pool[node] = TOctreeNode{};
  } else {
    node = static_cast<std::int32_t>(Pool.size());
    Pool.emplace_back();
  }
  TOctreeNode& n = Pool[node];
  n.Terminal = Level == TreeDepth;
  if (n.Terminal) {
    ++LeafTotal;
  } else {
    n.NextInLevel = ReducibleByLevel[Level];
    ReducibleByLevel[Level] = node;
  }
  return node;
}

void TColorQuantizer::ReleaseNode(std::int32_t Node) {
  // Kids are released 7 down to 0; a released kid of a merge is always a leaf.
  for (int slot = 7; slot >= 0; --slot) {
    std::int32_t kid = Pool[Node].Kids[slot];
    if (kid != TOctreeNode::NoNode) ReleaseNode(kid);
  }
  FreeSlots.push_back(Node);
}

void TColorQuantizer::InsertColor(std::uint8_t R, std::uint8_t G, std::uint8_t B,
                                  std::uint64_t Count) {
  if (Count == 0) return;
  if (Root == TOctreeNode::NoNode) Root = NewNode(0);
  std::int32_t node = Root;
  bool created = false;
  for (int level = 0;; ++level) {
    if (Pool[node].Terminal) break;
    const int shift = 7 - level;
    const int slot = (((R >> shift) & 1) << 2) | (((G >> shift) & 1) << 1) | ((B >> shift) & 1);
    std::int32_t kid = Pool[node].Kids[slot];
    if (kid == TOctreeNode::NoNode) {
      kid = NewNode(level + 1);
      Pool[node].Kids[slot] = kid;
      created = true;
    }
    node = kid;
  }
  // Merges free only leaves and fold their counts into the parent, so adding the whole run
  // before merging gives the same sums as adding its first pixel before and the rest after.
  TOctreeNode& leaf = Pool[node];
  leaf.Hits += Count;
  leaf.TotalR += Count * R;
  leaf.TotalG += Count * G;
  leaf.TotalB += Count * B;
  if (created) {
    while (LeafTotal > ColorLimit) MergeDeepest();
  }
}

void TColorQuantizer::MergeDeepest() {
  int level = TreeDepth - 1;
  while (level > 0 && ReducibleByLevel[level] == TOctreeNode::NoNode) --level;
  const std::int32_t node = ReducibleByLevel[level];
  if (node == TOctreeNode::NoNode) return;  // Only a limit of 0 could get here; it is refused.
  ReducibleByLevel[level] = Pool[node].NextInLevel;
  std::uint64_t hits = 0, r = 0, g = 0, b = 0;
  int kids = 0;
  for (int slot = 0; slot < 8; ++slot) {
    const std::int32_t kid = Pool[node].Kids[slot];
    if (kid == TOctreeNode::NoNode) continue;
    const TOctreeNode& k = Pool[kid];
    hits += k.Hits;
    r += k.TotalR;
    g += k.TotalG;
    b += k.TotalB;
    ReleaseNode(kid);
    Pool[node].Kids[slot] = TOctreeNode::NoNode;
    ++kids;
  }
  TOctreeNode& n = Pool[node];
  n.Hits += hits;
  n.TotalR = r;
  n.TotalG = g;
  n.TotalB = b;
  n.Terminal = true;
  n.NextInLevel = TOctreeNode::NoNode;
  LeafTotal -= kids - 1;
}

int TColorQuantizer::ExportColors(std::span<TRGBColor> Colors) {
  FlushBatch();
  int index = 0;
  if (Root != TOctreeNode::NoNode) CollectLeaves(Root, Colors, index);
  return index;
}

void TColorQuantizer::CollectLeaves(std::int32_t Node, std::span<TRGBColor> Colors,
                                    int& Index) const {
  const TOctreeNode& n = Pool[Node];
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
  for (int slot = 0; slot < 8; ++slot) {
    if (n.Kids[slot] != TOctreeNode::NoNode) CollectLeaves(n.Kids[slot], Colors, Index);
  }
}

void TColorQuantizer::FreeTree() {
  Pool.clear();
  FreeSlots.clear();
  Root = TOctreeNode::NoNode;
  LeafTotal = 0;
  ReducibleByLevel.fill(TOctreeNode::NoNode);
  BatchOrder.clear();
  BatchKeys.assign(BatchKeys.size(), EmptyKey);
  BatchPixels = 0;
}

void TColorQuantizer::CountRun(std::uint32_t Color, std::uint32_t Count) {
  std::uint32_t mask = (1u << BatchBits) - 1;
  std::uint32_t slot = HashKey(Color, BatchBits);
  for (;;) {
    const std::uint32_t key = BatchKeys[slot];
    if (key == Color) {
      BatchCounts[slot] += Count;
      return;
    }
    if (key == EmptyKey) break;
    slot = (slot + 1) & mask;
  }
  // Half full: the batch goes into the tree before this new colour opens the next one.
  if (BatchOrder.size() >= (std::size_t{1} << (BatchBits - 1))) {
    FlushBatch();
    slot = HashKey(Color, BatchBits);
  }
  BatchKeys[slot] = Color;
  BatchCounts[slot] = Count;
  BatchOrder.push_back(slot);
}

void TColorQuantizer::FlushBatch() {
  for (const std::uint32_t slot : BatchOrder) {
    const std::uint32_t key = BatchKeys[slot];
    InsertColor(static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                static_cast<std::uint8_t>(key), BatchCounts[slot]);
    BatchKeys[slot] = EmptyKey;
  }
  BatchOrder.clear();
  BatchPixels = 0;
}

void TColorQuantizer::FeedPixels(const std::uint8_t* Bgr, int Width, int Height,
                                 std::ptrdiff_t Stride) {
  if (Width <= 0 || Height <= 0) return;
  if (BatchKeys.empty()) {
    BatchKeys.assign(std::size_t{1} << BatchBits, EmptyKey);
    BatchCounts.assign(std::size_t{1} << BatchBits, 0);
    BatchOrder.reserve(std::size_t{1} << (BatchBits - 1));
  }
  for (int y = 0; y < Height; ++y) {
    // Counts of a batch are 32-bit: a batch ends before it could hold 2^32 pixels.
    if (BatchPixels + static_cast<std::uint64_t>(Width) > 0xFFFFFFFFu) FlushBatch();
    BatchPixels += static_cast<std::uint64_t>(Width);
    const std::uint8_t* row = Bgr + y * Stride;
    std::uint32_t run = LoadPixel(row);
    std::uint32_t runStart = 0;
    for (int x = 1; x < Width; ++x) {
      const std::uint32_t c = LoadPixel(row + 3 * x);
      if (c != run) {
        CountRun(run, static_cast<std::uint32_t>(x) - runStart);
        run = c;
        runStart = static_cast<std::uint32_t>(x);
      }
    }
    CountRun(run, static_cast<std::uint32_t>(Width) - runStart);
  }
  FlushBatch();
}

}  // namespace snapdeck
