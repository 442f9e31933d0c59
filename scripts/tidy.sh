#!/usr/bin/env bash
# Runs clang-tidy with the checks of the root .clang-tidy over the product code (platform/,
# gif/, save/, desktop/, app/, tools/) of a configured and built folder, one file per processor at once.
# Prints each finding once and exits 1 when there is any. Usage: scripts/tidy.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/tidy.sh BUILD_DIR}
[ -f "$build/compile_commands.json" ] || {
  echo "tidy: $build/compile_commands.json is missing: configure and build $build first" >&2
  exit 1
}
command -v run-clang-tidy >/dev/null || {
  echo "tidy: run-clang-tidy is not installed (scripts/setup.sh installs clang-tidy)" >&2
  exit 1
}

log="$build/tidy.log"
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "^$root/(platform|gif|save|desktop|app|tools)/.*\.cpp\$" \
  >"$log" 2>&1
# A header's finding comes once for every file that includes it: each is shown once, with the
# source line and the caret below it.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" |
  awk '/^\/.*:[0-9]+:[0-9]+: (warning|error):/ { if (!seen[$0]++) { print; keep = 2 } next }
       keep > 0 { print; keep-- }')
if [ -n "$findings" ]; then
  echo "$findings" >&2
  count=$(grep -cE '^/.*:[0-9]+:[0-9]+: (warning|error):' <<<"$findings")
  echo "tidy: $count findings in the product code (whole output in $log); fix each, or where a" \
    "check is wrong silence it on that line with NOLINT(check) and the reason" >&2
  exit 1
fi
echo "tidy: no findings in the product code"
