#pragma once
// The benchmark corpus for the tests that run on real captures: the folder SNAPDECK_CORPUS
// names, or ../shared/corpus beside the checkout, as the benchmarks take it.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace snapdeck::test {

// The corpus folder, or an empty path when there is none (the tests then skip).
inline std::filesystem::path CorpusFolder() {
  const char* named = std::getenv("SNAPDECK_CORPUS");
  const std::filesystem::path folder =
      named != nullptr && *named != '\0' ? named : SNAPDECK_SOURCE_DIR "/../shared/corpus";
  return std::filesystem::is_directory(folder) ? folder : std::filesystem::path{};
}

// The PNG images of the corpus, sorted by name; none without a corpus.
inline std::vector<std::filesystem::path> CorpusImages() {
  std::vector<std::filesystem::path> images;
  const std::filesystem::path folder = CorpusFolder();
  if (folder.empty()) return images;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") images.push_back(entry.path());
  }
  std::sort(images.begin(), images.end());
  return images;
}

inline constexpr const char* kNoCorpus =
    "no corpus folder beside the checkout and no SNAPDECK_CORPUS";

}  // namespace snapdeck::test
