#!/usr/bin/env bash
# Proves the Debian package: makes it from a Release build tree (default build/, built already),
# checks it with lintian and appstreamcli and its program with hardening-check, installs it with
# apt-get, runs the end-to-end session against the installed /usr/bin/Quorvel_Tool1, and removes it
# again. Installing needs root or sudo; without either, or with the package installed already (the
# proof would replace and then remove it), the install and its session are skipped with a message
# (noted for the test command's list of skips: scripts/skips.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/skips.sh
build=${1:-build}
package=quorvel-tool1

# The package is made from a Release build, which Debian's hardening flags reach (see README).
if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt"; then
  echo "check-package.sh: $build is not a Release build; make the package from one:" >&2
  echo "  cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $build" >&2
  exit 1
fi

rm -f "$build"/"$package"_*.deb
# Under umask 022, as dpkg-buildpackage packs: the archive's members carry the modes of cpack's files.
(umask 0022 && cd "$build" && cpack -G DEB >/dev/null)
deb=$(realpath "$build"/"$package"_*_amd64.deb)
echo "check-package.sh: made $deb"
dpkg-deb --info "$deb" | grep -E '^ (Depends|Recommends):'

if dpkg-deb --contents "$deb" | grep -q -E 'quorvel_(sim|demo)'; then
  echo "check-package.sh: the simulated controller must not be in the package" >&2
  exit 1
fi
# lintian prints every warning; only errors fail.
lintian_status=0
lintian_report=$(lintian --fail-on error "$deb" 2>&1) || lintian_status=$?
grep -v 'running with root privileges' <<<"$lintian_report" || true
[ "$lintian_status" -eq 0 ] || { echo "check-package.sh: lintian found errors" >&2; exit 1; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb --extract "$deb" "$tree"
appstreamcli validate-tree --no-net "$tree"
# Every hardening feature that dpkg-buildflags gives Debian's own packages. Control-flow protection
# is one only from dpkg 1.22 on; where dpkg-buildflags leaves it out, so does the check.
hardening_options=()
debian_cxxflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
[[ $debian_cxxflags == *-fcf-protection* ]] || hardening_options+=(--nocfprotection)
hardening-check "${hardening_options[@]}" "$tree/usr/bin/Quorvel_Tool1" ||
  { echo "check-package.sh: the packaged program lacks a hardening feature (above)" >&2; exit 1; }

installed_proof="the package's install and its end-to-end run (check-package.sh)"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
  note_skip "$installed_proof" "$package is installed on this machine already, and the proof would replace it and \
then remove it; remove it first (apt-get purge $package)"
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  note_skip "$installed_proof" "installing needs root or sudo, and neither is here (as root: apt-get install $deb)"
  exit 0
fi

"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb"
trap 'rm -rf "$tree"; "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package"' EXIT
# The window's icon and class, a connection with its polling, and every command button. A skip
# there (no preload, ...) exits 0 as well, and counts as a skip.
status=0
session=$tree/session.log
QUORVEL_TOOL=/usr/bin/Quorvel_Tool1 tests/run_isolated.sh "$build"/tests/e2e/tst_e2e \
  windowCarriesTheToolsIconAndTheClassOfItsMenuEntry connectPollsTheControllerAndDrawsItsAngle \
  buttonsSendTheirCommandAndTheDrawingFollows >"$session" 2>&1 || status=$?
cat "$session"
installed_run="the installed tool's end-to-end run (check-package.sh)"
if [ "$status" -eq 77 ]; then
  note_skip "$installed_run" "it cannot run here (see the lines above)"
  echo "check-package.sh: $package built, checked, installed and removed"
elif [ "$status" -ne 0 ]; then
  echo "check-package.sh: the installed /usr/bin/Quorvel_Tool1 failed its end-to-end session" >&2
  exit 1
elif grep -qE '^SKIP +: ' "$session"; then
  note_qt_skips "$installed_run:" "$session"
  echo "check-package.sh: $package built, checked, installed and removed; its end-to-end run skipped (above)"
else
  echo "check-package.sh: $package built, checked, installed, tested end to end and removed"
fi
