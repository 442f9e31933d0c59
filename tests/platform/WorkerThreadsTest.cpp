// The encoders' thread count: the affinity mask, SNAPDECK_THREADS and the job's limit.

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <optional>
#include <string_view>
#include <thread>

#include "platform/WorkerThreads.h"

namespace snapdeck {
namespace {

TEST(WorkerThreads, ParsesOnlyWholePositiveCounts) {
  const struct {
    std::string_view text;
    std::optional<unsigned> expected;
  } cases[] = {
      {"1", 1u},
      {"4", 4u},
      {"64", 64u},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"-2", std::nullopt},
      {"3x", std::nullopt},
      {" 3", std::nullopt},
      {"2.5", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseThreadCount(c.text), c.expected) << c.text;
}

// The mask of a thread that may run on one processor only counts one, whatever the machine.
TEST(WorkerThreads, FollowTheAffinityMask) {
  unsetenv("SNAPDECK_THREADS");
  unsigned narrowed = 0, limited = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<int>(sched_getcpu()), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    narrowed = UsableProcessors();
    limited = WorkerThreads(8);
  }).join();
  EXPECT_EQ(narrowed, 1u);
  EXPECT_EQ(limited, 1u);
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&mine)));
}

TEST(WorkerThreads, TheEnvironmentDecidesWithinTheLimit) {
  setenv("SNAPDECK_THREADS", "1", 1);
  EXPECT_EQ(WorkerThreads(8), 1u);
  setenv("SNAPDECK_THREADS", "6", 1);
  EXPECT_EQ(WorkerThreads(8), 6u);
  EXPECT_EQ(WorkerThreads(4), 4u);
  EXPECT_EQ(WorkerThreads(0), 1u);
  // A value that is no count is ignored: the mask decides.
  setenv("SNAPDECK_THREADS", "many", 1);
  EXPECT_EQ(WorkerThreads(1000), UsableProcessors());
  unsetenv("SNAPDECK_THREADS");
}

}  // namespace
}  // namespace snapdeck
