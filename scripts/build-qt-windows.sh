#!/usr/bin/env bash
# Builds Qt for 64-bit Windows once per machine, as shared libraries, from the very source package
# of the Qt that Debian installed for Linux (qt6-base), with Debian's MinGW-w64. Only what the tool
# needs is built: QtCore, QtGui, QtWidgets, the Windows platform plugin and the Windows styles, with
# the stack protector as the tool has it. The patches in scripts/qt-windows-patches/ mend what Qt
# for Windows needs and Debian never patched, since it ships no Windows build. The result lives in a
# cache outside the tree, keyed by Qt's version, the compiler, the options and the patches, and
# later runs find it there. Prints the prefix it installed into (or found) last.
#
# apt fetches the source of the archive and suite the installed Qt came from (debian-source.sh).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
. "$repo/scripts/elapsed.sh"
. "$repo/scripts/debian-source.sh"
started=$SECONDS

say() { printf 'build-qt-windows: %s\n' "$*" >&2; }

qt_package=qt6-base-dev
qt_version="$(dpkg-query -W -f='${Version}' "$qt_package")"
compiler="$(x86_64-w64-mingw32-g++-posix -dumpfullversion)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-tool1"
patches=("$repo"/scripts/qt-windows-patches/*.patch)

# Pen input needs wintab.h, which the source package leaves out; the tool takes none.
# FEATURE_opengl=OFF would leave dynamicgl on, which does not build: INPUT_opengl=no turns both off.
# QtGui builds its DirectWrite font database only with Direct2D, but the platform plugin asks only
# for DirectWrite 3: without Direct2D the plugin does not link unless DirectWrite 3 is off as well.
# The default font database (GDI) stays.
# Built for size (-Os): the DLLs ship in every download, and Qt built -O3 alone would fill it.
# Qt turns the stack protector on for QNX alone; GCC links libssp wherever the flag is on the link
# line, and libssp-0.dll ships with the tool already.
options=(
  -DCMAKE_BUILD_TYPE=Release -DFEATURE_optimize_size=ON -DBUILD_SHARED_LIBS=ON
  -DCMAKE_C_FLAGS=-fstack-protector-strong -DCMAKE_CXX_FLAGS=-fstack-protector-strong
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DFEATURE_testlib=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF
  -DFEATURE_freetype=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF -DINPUT_opengl=no
  -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF
)
recipe="$( { printf '%s\n' "${options[@]}"; cat "${patches[@]}"; } | sha256sum | cut -c1-12)"
prefix="$cache/qt-${qt_version//[:+~]/_}-mingw-w64-x86_64-posix-gcc-$compiler-$recipe"

if [ -f "$prefix/.complete" ]; then
  say "Qt $qt_version for Windows is already built in $prefix"
  echo "$prefix"
  exit 0
fi

# A build that stopped (a failure, an interrupt) goes on from where it was on the next run.
work="$cache/work-${prefix##*/}"
mkdir -p "$work"

origin="$(debian_origin "$qt_package" "$qt_version")"
[ -n "$origin" ] || { say "cannot tell which archive $qt_package $qt_version came from"; exit 1; }
archive="${origin%% *}"
suite_component="${origin#* }"
suite="${suite_component%%/*}"
component="${suite_component#*/}"

if [ ! -f "$work/build/build.ninja" ]; then
say "[1/4] fetching qt6-base $qt_version from $archive $suite (deb-src)"
rm -rf "$work/build"
fetch_debian_source qt6-base "$qt_version" "$archive" "$suite" "$component" "$work" "$work/src"
for p in "${patches[@]}"; do
  patch -d "$work/src" -p1 --quiet --forward <"$p" || { say "cannot apply ${p##*/}"; exit 1; }
done

say "[2/4] configuring (shared, Release, stack protector; network, sql, printing, D-Bus, OpenGL, pen input, tests and the rest left out)"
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
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
# Qt's licence texts, shipped with its DLLs.
cp -r "$work/src/LICENSES" "$prefix/licenses"
touch "$prefix/.complete"
rm -rf "$work"

say "Qt $qt_version for Windows built in $(duration $((SECONDS - started)))"
echo "$prefix"
