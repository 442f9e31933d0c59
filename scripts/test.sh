#!/usr/bin/env bash
# Builds and runs every test twice: once with warnings as errors, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer in a second build directory, built with clang,
# over whose product code clang-tidy runs then (scripts/tidy.sh); compiles a Release build with
# warnings as errors. Then makes the Debian package (scripts/package.sh) and checks it without
# installing it (scripts/check_package.sh). Prints ctest's summary lines, the Release build's,
# clang-tidy's last and the package check's, and exits non-zero when any test fails, a build
# fails, clang-tidy finds anything or the package is not whole.
#
# bash scripts/test.sh --quick is the inner loop: the gcc build alone, and only the tests that
# need no display server (ctest -LE 'x11|wayland|portal', the source checks among them).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
bash scripts/setup.sh || exit 1
# The programs under test each start with a home folder of their own, so they share only the
# system's font cache: without it (a machine whose caches were cleared) every start of the
# window program scans all fonts again, several times slower under load. fc-cache makes it
# once; it returns at once where the cache is whole.
fc-cache >/dev/null 2>&1 || true

quick=false
if [ "${1:-}" = --quick ]; then
  quick=true
elif [ $# -gt 0 ]; then
  echo "usage: scripts/test.sh [--quick]" >&2
  exit 2
fi

jobs=$(nproc)
status=0
summaries=()
ctest_filter=()
$quick && ctest_filter=(-LE 'x11|wayland|portal')

run_suite() {
  local dir=$1; shift
  echo "== build $dir"
  cmake -S . -B "$dir" -G Ninja -DSNAPDECK_WERROR=ON "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  echo "== test $dir"
  local log="$dir/ctest.log"
  # Each test runs once: a test that fails is a fault to find, never a retry.
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "${ctest_filter[@]}") 2>&1 |
    tee "$log"
  local rc=${PIPESTATUS[0]}
  summaries+=("$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)")
  return "$rc"
}

run_suite build/test || status=1
if $quick; then
  echo
  echo "${summaries[0]:-the build failed}"
  exit "$status"
fi
# The sanitizer suite is built with clang: a second compiler's warnings, clang's conversion
# warnings (cmake/SnapdeckWarnings.cmake), and the compile commands that clang-tidy reads.
run_suite build/asan -DSNAPDECK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ || status=1
# A Release build (-O3) holds -Werror too: the optimiser's warnings differ from -O2's. It is
# only compiled; its tests are the first suite's.
echo "== build build/release"
release_summary="release build: -Werror holds at -O3"
if ! { cmake -S . -B build/release -G Ninja -DSNAPDECK_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  >/dev/null && cmake --build build/release -j "$jobs"; }; then
  release_summary="release build: FAILED"
  status=1
fi
echo "== clang-tidy build/asan"
bash scripts/tidy.sh build/asan 2>&1 | tee build/asan/tidy-summary.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

echo "== package"
package_summary="check_package: the package was not made"
if bash scripts/package.sh; then
  bash scripts/check_package.sh 2>&1 | tee build/package/check.log
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  package_summary=$(tail -n 1 build/package/check.log)
else
  status=1
fi

echo
for line in "${summaries[@]}"; do echo "$line"; done
echo "$release_summary"
tail -n 1 build/asan/tidy-summary.log 2>/dev/null
echo "$package_summary"
[ ${#summaries[@]} -eq 2 ] || { echo "a build failed"; status=1; }
exit "$status"
