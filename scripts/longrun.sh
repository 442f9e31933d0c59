#!/usr/bin/env bash
# The long run: one run of the program on an Xvfb of its own takes COUNT desktop captures
# (1,000 by default), clicked with xdotool. It checks that the resident memory after the last
# capture is within 10% of that after the hundredth (memory steps up one frame buffer at a time
# over the first twenty or so captures, then stays flat; the tenth of a short run), that the program's X resources do not grow
# (xrestop), and that no shared-memory segment of the program is left after it exits (ipcs -m).
# Usage: scripts/longrun.sh [COUNT]. Not part of scripts/test.sh: it takes several minutes.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
count=${1:-1000}
bash scripts/setup.sh || exit 1
build=build/longrun
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build "$build" -j 6 --target snapdeck >/dev/null || exit 1

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "longrun: $*" >&2; exit 1; }

# Xvfb on a display number it picks itself, and openbox.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

# Where the main window's controls are, from the one list of them the desktop tests share.
click() { sed -n "s/^inline constexpr int $1 = \([0-9]*\);.*/\1/p" "$root/tests/journeys/x11/MainWindowClicks.h"; }
desktop_x=$(click DesktopX) button_row_y=$(click ButtonRowY) exit_x=$(click SaveX) exit_y=$(click ExitY)
if [ -z "$desktop_x" ] || [ -z "$button_row_y" ] || [ -z "$exit_x" ] || [ -z "$exit_y" ]; then
  fail "tests/journeys/x11/MainWindowClicks.h does not give the click positions"
fi

mkdir -p "$work/home"
HOME="$work/home" "$build/app/snapdeck" >/dev/null 2>"$work/stderr" &
program=$!
pids+=("$program")
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Orvel Snapdeck$' | head -n 1)
[ -n "$window" ] || fail "the program shows no main window"
xdotool windowmove "$window" 100 100
sleep 0.5
# Every capture unmaps and maps the main window again: xev counts the MapNotify events.
xev -id "$window" -event structure >"$work/events" 2>/dev/null &
pids+=($!)
sleep 0.3

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$program/status"; }
# The program's X resources as xrestop counts them (windows, pixmaps, GCs, ...), one line.
xresources() {
  xrestop -b -m 1 2>/dev/null | awk -v pid="$program" '
    /\( PID:/ { s = $0; sub(/.*PID: */, "", s); sub(/ *\).*/, "", s); mine = (s == pid); next }
    mine && /:/ { key = $0; sub(/^[ \t]*/, "", key); sub(/ *:.*/, "", key); val = $0; sub(/.*: */, "", val)
                  if (key != "res_base" && key != "res_mask" && key !~ /bytes/) printf "%s %s, ", key, val }'
}
segments() { ipcs -m -p | awk -v pid="$program" '$3 == pid' | wc -l; }

# The baseline: after warm-up, at capture 100 (10 in a run shorter than 200).
baseline=100
[ "$count" -lt 200 ] && baseline=10
start=$(date +%s)
for ((n = 1; n <= count; n++)); do
  xdotool mousemove --window "$window" "$desktop_x" "$button_row_y" click 1
  for _ in $(seq 1000); do
    [ "$(grep -c '^MapNotify' "$work/events")" -ge "$n" ] && break
    sleep 0.01
  done
  [ "$(grep -c '^MapNotify' "$work/events")" -ge "$n" ] || fail "capture $n did not bring the main window back"
  kill -0 "$program" 2>/dev/null || fail "the program ended at capture $n: $(cat "$work/stderr")"
  if [ "$n" -eq "$baseline" ]; then rssBase=$(rss); xresBase=$(xresources); shmBase=$(segments); fi
done
sleep 0.5
rssN=$(rss); xresN=$(xresources); shmN=$(segments)
elapsed=$(($(date +%s) - start))

# "Exit", then look for segments left behind.
xdotool mousemove --window "$window" "$exit_x" "$exit_y" click 1
for _ in $(seq 200); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
kill -0 "$program" 2>/dev/null && fail "the program does not end when its window is closed"
wait "$program"
status=$?
left=$(segments)

passed=0 failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); echo "longrun: ok: $1"; else failed=$((failed + 1)); echo "longrun: FAILED: $1"; fi
}
echo "longrun: $count captures in $elapsed s"
echo "longrun: resident memory after capture $baseline: $rssBase kB, after capture $count: $rssN kB"
echo "longrun: X resources after capture $baseline: $(xargs <<<"$xresBase")"
echo "longrun: X resources after capture $count: $(xargs <<<"$xresN")"
echo "longrun: shared-memory segments of the program after capture $baseline: $shmBase, after capture $count: $shmN, after exit: $left"
# shellcheck disable=SC2016 # check evaluates each condition itself
{
  check "resident memory within 10%" '[ "$rssN" -le $((rssBase + rssBase / 10)) ]'
  check "X resources unchanged" '[ "$xresBase" = "$xresN" ] && [ -n "$xresN" ]'
  check "no shared-memory segment grows or stays" '[ "$shmN" -le "$shmBase" ] && [ "$left" -eq 0 ]'
  check "the program ends cleanly (status $status)" '[ "$status" -eq 0 ]'
}
echo "longrun: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
