#!/usr/bin/env bash
# Builds Qt for 64-bit Windows once per machine, as shared libraries, from Debian 13's qt6-base source
# package with Debian's patches, with Debian 13's MinGW-w64 and the host tools (moc, rcc, uic) of
# Debian 13's own build of the same source: the same Qt on every machine, Debian 13's LTS Qt with
# its security team's fixes. On another release it builds in the Debian 13 root
# (scripts/in-windows-root.sh). Only what the tool needs is built: QtCore, QtGui, QtWidgets, the
# Windows platform plugin and the Windows styles, with the stack protector as the tool has it, and
# Qt's SPDX list of what it holds (its SBOM). The result lives in a cache outside the tree, keyed by
# Qt's version, the compiler, MinGW-w64's version and the options, and later runs find it there.
# Prints the prefix it installed into (or found) last.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
. "$repo/scripts/elapsed.sh"
. "$repo/scripts/debian-source.sh"
[ -n "${QUORVEL_WINDOWS_ROOT:-}" ] || exec "$repo/scripts/in-windows-root.sh" "$repo/scripts/build-qt-windows.sh" "$@"
started=$SECONDS

say() { printf 'build-qt-windows: %s\n' "$*" >&2; }

# The one place that says which Qt the download ships: the source package, and where apt finds it.
qt_version=6.8.2+dfsg-9+deb13u2
qt_archive=http://deb.debian.org/debian
qt_suite=trixie
qt_component=main

# The host tools come from the same source, as Qt requires.
host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)"
if [ "$host_version" != "$qt_version" ]; then
  say "Qt for Windows is built from qt6-base $qt_version, and its host tools must be of the same source;"
  say "here qt6-base-dev is ${host_version:-not installed}. Debian 13 moved on: set qt_version in $0 to it."
  exit 1
fi
compiler="$(x86_64-w64-mingw32-g++-posix -dumpfullversion)"
mingw="$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-tool1"

# Pen input needs wintab.h, which the source package leaves out; the tool takes none.
# FEATURE_opengl=OFF would leave dynamicgl on, which does not build: INPUT_opengl=no turns both off.
# The font database is Windows' GDI one, DirectWrite 3's left out: under Wine with Windows' font set,
# DirectWrite 3's database drew the ports' tooltips in a fallback typewriter face, which OCR misreads,
# and the PC's Arial wider, where GDI's finds the system's faces. Text is still drawn through
# DirectWrite wherever the display is scaled (QtGui takes it for a device pixel ratio other than 1),
# through GDI at 100 %; QtGui builds its DirectWrite engine only with Direct2D, which stays on.
# Built for size (-Os): the DLLs ship in every download, and Qt built -O3 alone would fill it.
# Qt adds the stack protector itself where its test links; with the flag on the link line as well,
# GCC links libssp, whose libssp-0.dll ships with the tool already, as for the tool itself.
# The SBOM: Qt's own SPDX document of the source, its version and what it bundles, installed with it.
options=(
  -DCMAKE_BUILD_TYPE=Release -DFEATURE_optimize_size=ON -DBUILD_SHARED_LIBS=ON
  -DCMAKE_C_FLAGS=-fstack-protector-strong -DCMAKE_CXX_FLAGS=-fstack-protector-strong
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DFEATURE_testlib=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_freetype=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF -DINPUT_opengl=no
  -DQT_GENERATE_SBOM=ON
)
recipe="$(printf '%s\n' "${options[@]}" | sha256sum | cut -c1-12)"
prefix="$cache/qt-${qt_version//[:+~]/_}-mingw-w64-$mingw-x86_64-posix-gcc-$compiler-$recipe"

if [ -f "$prefix/.complete" ]; then
  say "Qt $qt_version for Windows is already built in $prefix"
  echo "$prefix"
  exit 0
fi

# A build that stopped (a failure, an interrupt) goes on from where it was on the next run.
work="$cache/work-${prefix##*/}"
mkdir -p "$work"

if [ ! -f "$work/build/build.ninja" ]; then
say "[1/4] fetching qt6-base $qt_version from $qt_archive $qt_suite (deb-src)"
rm -rf "$work/build"
fetch_debian_source qt6-base "$qt_version" "$qt_archive" "$qt_suite" "$qt_component" "$work" "$work/src"

say "[2/4] configuring (shared, Release, stack protector, SBOM; network, sql, printing, D-Bus, OpenGL, pen input, tests and the rest left out)"
cmake -S "$work/src" -B "$work/build" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$repo/scripts/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$work/configure.log" 2>&1 ||
  { tail -40 "$work/configure.log" >&2; rm -rf "$work/build"; exit 1; }
fi

say "[3/4] building (the whole log: $work/build.log)"
ninja -C "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 &
ninja_pid=$!
while kill -0 "$ninja_pid" 2>/dev/null; do
  sleep 30
  step="$(grep -o '^\[[0-9]*/[0-9]*\]' "$work/build.log" | tail -1 || true)"
  if [ -n "$step" ]; then say "  $step"; fi
done
if ! wait "$ninja_pid"; then
  grep -B2 -A30 'FAILED:' "$work/build.log" | head -80 >&2
  exit 1
fi

say "[4/4] installing into $prefix"
# Installed beside its place and moved there whole: a prefix that is there is complete.
rm -rf "$prefix" "$prefix.partial"
DESTDIR="$prefix.partial" cmake --install "$work/build" >/dev/null
installed="$prefix.partial$prefix"
# Qt's licence texts, shipped with its DLLs.
cp -r "$work/src/LICENSES" "$installed/licenses"
touch "$installed/.complete"
mv "$installed" "$prefix"
rm -rf "$prefix.partial" "$work"

say "Qt $qt_version for Windows built in $(duration $((SECONDS - started)))"
echo "$prefix"
