#!/usr/bin/env bash
# Runs shellcheck over every tracked shell script: the files named *.sh and those whose first
# line starts them with sh or bash (scripts/, the test scripts, packaging/, the CI's run).
# Prints each finding and exits non-zero when there is any. A finding that is wrong in one
# place is silenced there with "# shellcheck disable=SCnnnn" and the reason beside it.
# Usage: scripts/check_shell.sh (from anywhere inside the checkout).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

if ! command -v shellcheck >/dev/null; then
  echo "shell: shellcheck is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

scripts=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*\b(ba)?sh\b'; then
    scripts+=("$file")
  fi
done < <(git ls-files -z)
if [ ${#scripts[@]} -eq 0 ]; then
  echo "shell: no shell scripts found (is this a git checkout?)" >&2
  exit 1
fi

if ! shellcheck -f gcc "${scripts[@]}"; then
  echo "shell: fix the findings above, or silence a wrong one on its line with the reason" >&2
  exit 1
fi
echo "shell: all ${#scripts[@]} shell scripts pass shellcheck"
