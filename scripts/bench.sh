#!/usr/bin/env bash
# Builds the benchmarks (Release, with their peers) in build/bench and runs each of them, or
# only those named on the command line. Every benchmark prints one line per case:
#   case: ours 1.23 ms, peer-name 4.56 ms, ratio 3.71
# (ratio = the peer's time over ours, above 1 means we are faster).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNAPDECK_BUILD_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build build/bench -j "$(nproc)"

if [ $# -gt 0 ]; then
  benches=()
  for name in "$@"; do benches+=("build/bench/bench/$name"); done
else
  mapfile -t benches < <(find build/bench/bench -maxdepth 1 -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort)
fi
if [ ${#benches[@]} -eq 0 ]; then
  echo "bench: no benchmark programs (bench_*) are built yet"
  exit 0
fi
for b in "${benches[@]}"; do
  echo "== $(basename "$b")"
  "$b"
done
