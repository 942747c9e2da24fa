#!/usr/bin/env bash
# Builds the NSIS that packs the setup program, once per machine: makensis, its 64-bit stubs and its
# plug-ins, from Debian's own source of nsis. Debian's nsis package links its stubs without base
# relocations, so a setup made with it, and the uninstaller it writes, always load at their fixed
# base: no ASLR for the programs that run elevated, and Windows refuses them where ASLR is mandatory.
# The patches in scripts/nsis-patches/ keep the relocations. The result lives in a cache outside the
# tree, keyed by the version, the compiler, the options and the patches; later runs find it there.
# Prints the makensis it built (or found) last.
#
# Debian 12's own nsis source (3.08) is not on the archive any more (its orig tarball is gone from
# the pool), so the source is Debian 13's nsis, which makes the same setup from the same script.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
. "$repo/scripts/elapsed.sh"
. "$repo/scripts/debian-source.sh"
started=$SECONDS

say() { printf 'build-nsis: %s\n' "$*" >&2; }

version=3.11-1
suite=trixie
compiler="$(x86_64-w64-mingw32-gcc -dumpfullversion)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-tool1"
patches=("$repo"/scripts/nsis-patches/*.patch)

# Unicode, 64-bit stubs and plug-ins only (the setup says `Target amd64-unicode`), with the dialogs,
# pictures and language files of the Modern UI; no other utilities, no documentation.
upstream=${version%-*}
options=(
  VERSION="$upstream" VER_MAJOR="${upstream%%.*}" VER_MINOR="${upstream#*.}" VER_REVISION=0
  TARGET_ARCH=amd64 XGCC_W32_PREFIX=x86_64-w64-mingw32- UNICODE=yes STRIP_CP=no
  "SKIPUTILS=Library/RegTool,MakeLangId,Makensisw,NSIS Menu,SubStart,VPatch/Source/GenPat,zip2exe" SKIPDOC=all
)
recipe="$( { printf '%s\n' "${options[@]}"; cat "${patches[@]}"; } | sha256sum | cut -c1-12)"
prefix="$cache/nsis-${version//[:+~]/_}-mingw-w64-x86_64-gcc-$compiler-$recipe"

if [ -f "$prefix/.complete" ]; then
  say "NSIS $version is already built in $prefix"
  echo "$prefix/bin/makensis"
  exit 0
fi

work="$cache/work-${prefix##*/}"
mkdir -p "$work"
read -r archive _ <<<"$(debian_origin nsis "$(dpkg-query -W -f='${Version}' nsis)")"
[ -n "$archive" ] || { say "cannot tell which archive nsis came from"; exit 1; }
say "[1/3] fetching nsis $version from $archive $suite (deb-src)"
fetch_debian_source nsis "$version" "$archive" "$suite" main "$work" "$work/src"
for p in "${patches[@]}"; do
  patch -d "$work/src" -p1 --quiet --forward <"$p" || { say "cannot apply ${p##*/}"; exit 1; }
done

say "[2/3] building makensis, the stubs and the plug-ins (the whole log: $work/build.log)"
rm -rf "$prefix"
(cd "$work/src" && scons -j "$(nproc)" "${options[@]}" PREFIX="$prefix" \
   PREFIX_PLUGINAPI_INC="$prefix/pluginapi/include" PREFIX_PLUGINAPI_LIB="$prefix/pluginapi/lib" \
   install-compiler install-conf install-stubs install-plugins install-data) >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log" >&2; exit 1; }

say "[3/3] installed into $prefix"
cp "$work/src/COPYING" "$prefix/COPYING"
touch "$prefix/.complete"
rm -rf "$work"

say "NSIS $version built in $(duration $((SECONDS - started)))"
echo "$prefix/bin/makensis"
