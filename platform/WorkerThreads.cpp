// The thread count of the encoders' jobs, from the affinity mask and SNAPDECK_THREADS.

#include "platform/WorkerThreads.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace snapdeck {

unsigned UsableProcessors() {
  // The mask is asked for in sets large enough for the machine's processor numbers; a set too
  // small for them makes the call fail with EINVAL, and the set is doubled.
  for (std::size_t words = 16; words <= (std::size_t{1} << 14); words *= 2) {
    std::vector<unsigned long> set(words, 0);
    if (sched_getaffinity(0, words * sizeof(unsigned long),
                          reinterpret_cast<cpu_set_t*>(set.data())) == 0) {
      unsigned count = 0;
      for (const unsigned long word : set) count += static_cast<unsigned>(std::popcount(word));
      return std::max(count, 1u);
    }
    if (errno != EINVAL) return 1;
  }
  return 1;
}

std::optional<unsigned> ParseThreadCount(std::string_view Text) {
  unsigned value = 0;
  const char* end = Text.data() + Text.size();
  const auto [at, error] = std::from_chars(Text.data(), end, value);
  if (Text.empty() || error != std::errc() || at != end || value == 0) return std::nullopt;
  return value;
}

std::optional<unsigned> ThreadsFromEnvironment() {
  const char* text = std::getenv("SNAPDECK_THREADS");
  if (text == nullptr) return std::nullopt;
  return ParseThreadCount(text);
}

unsigned WorkerThreads(unsigned Limit) {
  const unsigned wanted = ThreadsFromEnvironment().value_or(UsableProcessors());
  return std::clamp(wanted, 1u, std::max(Limit, 1u));
}

}  // namespace snapdeck
