#!/usr/bin/env bash
# Builds the program and starts it on the current X display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/run -j "$(nproc)" --target snapdeck
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display (DISPLAY is not set); start the program inside an X session" >&2
  exit 1
fi
exec build/run/app/snapdeck "$@"
