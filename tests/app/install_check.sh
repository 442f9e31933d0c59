#!/bin/sh
# Installs the build into a temporary prefix and checks that the program, its window program
# and screen-copy module, its desktop file and its icon land in the usual places, and that
# desktop-file-validate has nothing to say.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/snapdeck"
test -x "$prefix/libexec/snapdeck/snapdeck-ui"
test -f "$prefix/libexec/snapdeck/snapdeck-screencopy.so"
# The installed program finds its window program, which says that there is no display.
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u SNAPDECK_BACKEND \
  "$prefix/bin/snapdeck" 2>&1 >/dev/null) || true
if ! printf '%s' "$err" | grep -q "needs a Wayland or an X11 display"; then
  echo "the installed program: $err"
  exit 1
fi
test -f "$prefix/share/applications/snapdeck.desktop"
test -f "$prefix/share/icons/hicolor/scalable/apps/snapdeck.svg"
/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
  "$prefix/share/icons/hicolor/scalable/apps/snapdeck.svg"
report=$(desktop-file-validate "$prefix/share/applications/snapdeck.desktop" 2>&1)
if [ -n "$report" ]; then
  echo "$report"
  exit 1
fi
echo "installed and valid"
