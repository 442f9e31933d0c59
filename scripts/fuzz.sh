#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build/fuzz and runs them, all at once in the background, each for SECONDS (600 by
# default). Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
# Each target starts from its seeds in tests/data/fuzz/<target>/seeds and grows its own corpus
# in build/fuzz/corpus/<target>; crashing inputs land in build/fuzz/findings/<target>/ and the
# log in build/fuzz/logs/<target>.log. Copy a finding into tests/data/fuzz/<target>/regressions/
# once it is fixed: the normal test run replays it from then on.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
seconds=${1:-600}
shift || true
build=${SNAPDECK_FUZZ_BUILD:-build/fuzz}  # another folder lets two runs go side by side
bash scripts/setup.sh || exit 1

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DSNAPDECK_FUZZ=ON -DBUILD_TESTING=OFF \
  -DSNAPDECK_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j 6 || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/*_fuzzer; do targets+=("$(basename "$f" _fuzzer)"); done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  "$build/fuzz/${t}_fuzzer" "$build/corpus/$t" "tests/data/fuzz/$t/seeds" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t/" "${dict[@]}" \
    >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
  echo "fuzz: $t started (pid $!), log $build/logs/$t.log"
done

status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  t=${targets[$i]}
  execs=$(grep -E '^stat::number_of_executed_units' "$build/logs/$t.log" | awk '{print $2}')
  found=$(find "$build/findings/$t" -type f | wc -l)
  echo "fuzz: $t: ${execs:-?} executions, $found findings"
done
exit "$status"
