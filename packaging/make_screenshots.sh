#!/usr/bin/env bash
# Makes the AppStream screenshots in packaging/screenshots/ with the program itself: on a
# private Xvfb with openbox, a picture of the corpus as the desktop, the main window captures
# the desktop ("Desktop"), and `snapdeck window` captures the main window.
# Usage: packaging/make_screenshots.sh BUILD_DIR [CORPUS_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: make_screenshots.sh BUILD_DIR [CORPUS_DIR]}" && pwd)
corpus=${2:-${SNAPDECK_CORPUS:-$root/../../shared/corpus}}
program=$build/app/snapdeck
out=$root/packaging/screenshots
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
until [ -s "$work/display" ]; do sleep 0.05; done
DISPLAY=:$(cat "$work/display")
export DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; do sleep 0.05; done
convert "$corpus/p3_overlapping_windows_1920x1080.png" -resize '1280x800!' "$work/background.png"
# display sets the root window's background and then reports failure: its status says nothing.
display -window root "$work/background.png" || true

# The clicks of the desktop tests on the main window.
clicks=$root/tests/journeys/x11/MainWindowClicks.h
number() { sed -n "s/.*$1 = \([0-9]*\);.*/\1/p" "$clicks"; }

"$program" >/dev/null 2>&1 &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Orvel Snapdeck$' | head -n 1)
xdotool windowmove --sync "$window" 360 120
xdotool mousemove --window "$window" "$(number DesktopX)" "$(number ButtonRowY)" click 1
# The window hides for the capture and comes back with it.
xdotool search --sync --onlyvisible --name '^Orvel Snapdeck$' >/dev/null
sleep 1
xdotool windowactivate --sync "$window"
mkdir -p "$out"
"$program" window "$out/main-window.png"
echo "$out/main-window.png"
