#!/usr/bin/env bash
# Builds a Release tree in build/package with Debian's build flags (hardening included) and
# makes the Debian package build/package/snapdeck_VERSION_amd64.deb with CPack; its Depends
# come from dpkg-shlibdeps. Prints the package's path last. SNAPDECK_JOBS limits the build's jobs
# (all processors by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/package

# Debian's flags, as a package of the archive gets them, with all of its hardening (immediate
# binding too); the folder of the tree is mapped away from the debugging information.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS=$(dpkg-buildflags --get CFLAGS)
CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS)
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)

# The flags are given each time: CMake reads CFLAGS and LDFLAGS from the environment only when
# it makes a new cache.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_STRIP="$root/packaging/strip.sh" \
  -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j "${SNAPDECK_JOBS:-$(nproc)}"
rm -f "$build"/snapdeck_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
ls "$root/$build"/snapdeck_*_amd64.deb
