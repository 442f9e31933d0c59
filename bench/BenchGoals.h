#pragma once
// The speed goals of the encoder's benchmarks: the ratio (peer's time over ours) that each job
// should reach against each peer on the corpus images, by the image's short name ("p4"), and
// the text that prints a goal beside a ratio. Images without a goal get no text.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace snapdeck::bench {

struct TGoal {
  std::string_view Job;     // "gif save", "lzw", "reduction", ...
  std::string_view Peer;    // "libgd", "giflib", "cgif"
  std::string_view Images;  // short names separated by spaces
  double Ratio;
};

inline constexpr TGoal kGoals[] = {
    {"gif save", "libgd", "p1 p2 p3 p6", 3.0},
    {"gif save", "libgd", "p8", 2.5},
    {"gif save", "libgd", "p4 p5 p7", 1.5},
    {"gif save all cores", "libgd", "p4", 3.0},
    {"gif save all cores", "libgd", "p6", 6.0},
    {"lzw", "giflib", "p1 p2 p3 p6", 3.0},
    {"lzw", "giflib", "p4 p7 p8", 2.0},
    {"lzw", "cgif", "p1 p2 p3 p6", 2.0},
    {"lzw", "cgif", "p4 p7", 1.3},
    {"reduction", "libgd", "p1 p2 p3 p6", 2.0},
    {"reduction", "libgd", "p4 p7", 1.2},
};

// The goal of a job against a peer on an image ("p1_terminals_man_1920x1080" or "p1"); 0 for
// none.
inline double GoalOf(std::string_view Job, std::string_view Peer, std::string_view Image) {
  const std::string_view shortName = Image.substr(0, Image.find('_'));
  for (const TGoal& goal : kGoals) {
    if (goal.Job != Job || goal.Peer != Peer) continue;
    std::string_view images = goal.Images;
    while (!images.empty()) {
      const std::size_t end = std::min(images.find(' '), images.size());
      if (images.substr(0, end) == shortName) return goal.Ratio;
      images.remove_prefix(std::min(end + 1, images.size()));
    }
  }
  return 0;
}

// " (goal 3x: met)", " (goal 1.5x: missed)", or nothing.
inline std::string GoalText(std::string_view Job, std::string_view Peer, std::string_view Image,
                            double Ratio) {
  const double goal = GoalOf(Job, Peer, Image);
  if (goal == 0) return "";
  char text[64];
  std::snprintf(text, sizeof text, " (goal %gx: %s)", goal, Ratio >= goal ? "met" : "missed");
  return text;
}

}  // namespace snapdeck::bench
