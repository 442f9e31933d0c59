#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made, without installing it: its fields
# and files (dpkg-deb), lintian (no error, no warning), the desktop file, the AppStream
# metainfo, the manual pages, and that the version of the programs, the package, the metainfo
# and the change log is the project's. Prints one line per failure and exits 1 if any.
# Usage: scripts/check_package.sh [PACKAGE] (build/package/snapdeck_*_amd64.deb by default)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
built=("$root"/build/package/snapdeck_*_amd64.deb)
deb=${1:-${built[0]}}
[ -f "$deb" ] || { echo "check_package: no package (run scripts/package.sh)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "check_package: $*"; failures=$((failures + 1)); }

version=$(sed -n 's/^project(snapdeck VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ "$(dpkg-deb --field "$deb" Package)" = snapdeck ] || fail "the package is not named snapdeck"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] ||
  fail "the package's version $(dpkg-deb --field "$deb" Version) is not the project's $version"
[ "$(dpkg-deb --field "$deb" Architecture)" = amd64 ] || fail "the package is not for amd64"
[ "$(basename "$deb")" = "snapdeck_${version}_amd64.deb" ] || fail "the file is named $(basename "$deb")"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6widgets6 libxcb1 libjpeg62-turbo libdeflate0 libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The files, where the desktop and the shells look for them.
dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/snapdeck /usr/bin/snapdeck-convert /usr/libexec/snapdeck/snapdeck-ui \
  /usr/libexec/snapdeck/snapdeck-screencopy.so \
  /usr/share/applications/snapdeck.desktop \
  /usr/share/icons/hicolor/scalable/apps/snapdeck.svg \
  /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/snapdeck.png \
  /usr/share/metainfo/org.orvel.snapdeck.metainfo.xml \
  /usr/share/man/man1/snapdeck.1.gz /usr/share/man/man1/snapdeck-convert.1.gz \
  /usr/share/bash-completion/completions/snapdeck \
  /usr/share/zsh/vendor-completions/_snapdeck \
  /usr/share/fish/vendor_completions.d/snapdeck.fish \
  /usr/share/doc/snapdeck/copyright /usr/share/doc/snapdeck/changelog.gz; do
  grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

# lintian: nothing worse than information.
lintian --allow-root --info --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
  fail "lintian finds errors or warnings:"$'\n'"$(cat "$work/lintian")"

dpkg-deb -x "$deb" "$work/root"
usr=$work/root/usr
if ! report=$(desktop-file-validate "$usr/share/applications/snapdeck.desktop" 2>&1) ||
  [ -n "$report" ]; then
  fail "desktop-file-validate: $report"
fi
report=$(appstreamcli validate --no-net --pedantic "$usr/share/metainfo/org.orvel.snapdeck.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $report"
for page in "$usr"/share/man/man1/*.1.gz; do
  report=$(LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$report" ] || fail "man --warnings on $(basename "$page"): $report"
done

# One version everywhere: the programs, the metainfo's newest release, the change logs.
for program in snapdeck snapdeck-convert; do
  said=$("$usr/bin/$program" --version 2>&1)
  [ "$said" = "$program $version" ] || fail "$program --version says \"$said\", not $version"
done
release=$(grep -o '<release version="[^"]*"' "$usr/share/metainfo/org.orvel.snapdeck.metainfo.xml" |
  head -n 1 | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "the metainfo's newest release is $release, not $version"
newest=$(zcat "$usr/share/doc/snapdeck/changelog.gz" | head -n 1)
[ "$newest" = "snapdeck ($version) unstable; urgency=medium" ] || fail "the change log starts \"$newest\""
grep -q "^## $version (" "$root/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"

if [ "$failures" -gt 0 ]; then
  echo "check_package: $failures failures in $deb"
  exit 1
fi
echo "check_package: $(basename "$deb") is whole and lintian-clean ($(grep -c '^I:' "$work/lintian") informational tags)"
