#!/bin/sh
# Without a display the program says so in one line on stderr, naming both kinds, and exits
# with status 1: once with neither display set, once with an X display that does not exist,
# once with a Wayland display that does not exist.
set -u
program=$1
for display in "none" "x11::9999" "wayland:snapdeck-no-such-display"; do
  case $display in
    none) set -- env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u SNAPDECK_BACKEND ;;
    x11:*) set -- env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u SNAPDECK_BACKEND DISPLAY="${display#x11:}" ;;
    wayland:*) set -- env -u DISPLAY -u SNAPDECK_BACKEND WAYLAND_DISPLAY="${display#wayland:}" ;;
  esac
  err=$("$@" "$program" 2>&1 >/dev/null)
  status=$?
  lines=$(printf '%s\n' "$err" | wc -l)
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! printf '%s' "$err" | grep -q "needs a Wayland or an X11 display"; then
    echo "$display: status $status, stderr: $err"
    exit 1
  fi
done
echo "refused without a display"
