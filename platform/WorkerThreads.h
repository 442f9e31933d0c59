#pragma once
// How many threads a job of the encoders may use: the processors this process may run on (its
// affinity mask, which a container, taskset or a cgroup cpuset narrows), or the number that the
// environment variable SNAPDECK_THREADS gives; SNAPDECK_THREADS=1 forces every job onto the
// calling thread.

#include <optional>
#include <string_view>

namespace snapdeck {

// The processors in the calling thread's affinity mask; at least 1.
unsigned UsableProcessors();

// SNAPDECK_THREADS as a thread count: a whole number of 1 or more; nullopt when it is unset,
// empty or anything else.
std::optional<unsigned> ThreadsFromEnvironment();
std::optional<unsigned> ParseThreadCount(std::string_view Text);

// The threads a job should use, the calling thread included: SNAPDECK_THREADS where it is set,
// else the usable processors; never more than Limit, never less than 1.
unsigned WorkerThreads(unsigned Limit);

}  // namespace snapdeck
