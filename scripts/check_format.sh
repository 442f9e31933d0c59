#!/usr/bin/env bash
# Checks that every tracked C++ file matches the root .clang-format. Prints the files that do
# not and the one command that formats them, and exits non-zero when there are any.
# Usage: scripts/check_format.sh (from anywhere inside the checkout).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

if ! command -v clang-format >/dev/null; then
  echo "format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
# The tree is formatted with clang-format 14; another major version may break lines otherwise.
version=$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
[ "$version" = 14 ] || echo "format: warning: clang-format $version, the tree follows 14" >&2

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' '*.c')
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no C++ files found (is this a git checkout?)" >&2
  exit 1
fi

# One clang-format process per file, in parallel; each prints the name of a file that differs.
# shellcheck disable=SC2016 # the inner shell expands "$f", not this one
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 8 sh -c \
    'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
  sort)

if [ ${#bad[@]} -gt 0 ]; then
  echo "format: ${#bad[@]} of ${#files[@]} C++ files do not match .clang-format:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "format: fix them with:" >&2
  echo "  (cd $root && clang-format -i ${bad[*]})" >&2
  exit 1
fi
echo "format: all ${#files[@]} C++ files match .clang-format"
