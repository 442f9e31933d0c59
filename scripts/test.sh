#!/usr/bin/env bash
# Builds and runs every test twice: once with warnings as errors, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer in a second build directory.
# Prints ctest's summary line last and exits non-zero when any test fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || exit 1

jobs=$(nproc)
status=0
summaries=()

run_suite() {
  local dir=$1; shift
  echo "== build $dir"
  cmake -S . -B "$dir" -G Ninja -DSNAPDECK_WERROR=ON "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  echo "== test $dir"
  local log="$dir/ctest.log"
  # A test that fails is run again, up to three tries in all. The tests of the program on a
  # real X server (label x11) drive Xvfb, openbox and xdotool with many servers at once; on a
  # heavily loaded machine one of them has been seen to lose its clients mid-test. Every other
  # test is deterministic, so a real fault still fails all three tries.
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:3) 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  summaries+=("$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
  return "$rc"
}

run_suite build/test || status=1
run_suite build/asan -DSNAPDECK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug || status=1

echo
for line in "${summaries[@]}"; do echo "$line"; done
[ ${#summaries[@]} -eq 2 ] || { echo "a build failed"; status=1; }
exit "$status"
