#!/bin/sh
# `snapdeck` copied into a folder of its own, where no window program lies beside it or in
# ../libexec/snapdeck: --version and a refused command line are still answered, while what
# needs the window program (the main window) ends with one line naming it and status 1.
set -u
program=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/bin"
cp "$program" "$folder/bin/snapdeck"
alone="$folder/bin/snapdeck"
fail() {
  echo "$1"
  exit 1
}
"$alone" --version | grep -q '^snapdeck ' || fail "--version is not answered"
err=$("$alone" region 2>&1 >/dev/null)
if [ $? -ne 1 ] || ! printf '%s' "$err" | grep -q 'see snapdeck --help'; then fail "refusal: $err"; fi
err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$alone" 2>&1 >/dev/null)
status=$?
lines=$(printf '%s\n' "$err" | wc -l)
if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! printf '%s' "$err" | grep -q 'snapdeck-ui'; then
  fail "without the window program: status $status, stderr: $err"
fi
echo "answers alone and names the missing window program"
