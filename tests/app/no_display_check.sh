#!/bin/sh
# Without an X display the program says so in one line on stderr and exits with status 1:
# once without DISPLAY, once with a display that does not exist.
set -u
program=$1
for display in "" ":9999"; do
  err=$( (if [ -z "$display" ]; then env -u DISPLAY "$program"; else DISPLAY=$display "$program"; fi) 2>&1 >/dev/null)
  status=$?
  lines=$(printf '%s\n' "$err" | wc -l)
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! printf '%s' "$err" | grep -q "needs an X11 display"; then
    echo "DISPLAY='$display': status $status, stderr: $err"
    exit 1
  fi
done
echo "refused without a display"
