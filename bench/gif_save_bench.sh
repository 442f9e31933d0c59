#!/usr/bin/env bash
# The GIF save benchmark in one command: builds the benchmarks, converts the corpus images to
# PPM in a temporary folder, and times our whole GIF save against libgd and Pillow on them.
# Usage: bash bench/gif_save_bench.sh [CORPUS_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$root/../shared/corpus}
[ -d "$corpus" ] || corpus=/work/shared/corpus
bash "$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSNAPDECK_BUILD_BENCH=ON \
  -DBUILD_TESTING=OFF -DSNAPDECK_BUILD_APP=OFF >/dev/null
cmake --build "$root/build/bench" --target gif_save_bench >/dev/null
images=$(mktemp -d "${TMPDIR:-/tmp}/snapdeck-gif-bench.XXXXXX")
trap 'rm -rf "$images"' EXIT
sh "$corpus/to_ppm_bmp.sh" "$images" >/dev/null
rm -f "$images"/*.bmp
"$root/build/bench/bench/gif_save_bench" "$images" "$root/bench/gif_save_pillow.py"
