#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test, package and run the tool. Only the
# installing needs root: as another user it goes through sudo, and where there is no sudo the
# script says what root has to run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev librsvg2-bin
  libudev-dev umockdev libumockdev-dev libglib2.0-dev
  libbenchmark-dev
  xvfb x11-utils xdotool imagemagick fonts-liberation libx11-dev
  dpkg-dev file lintian appstream devscripts
  dbus-daemon at-spi2-core
  time util-linux
  g++-mingw-w64-x86-64 wine wine64 doctest-dev
  nsis tesseract-ocr tesseract-ocr-deu xz-utils fonts-liberation2 fonts-wine
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps.sh: these Debian packages are missing: ${missing[*]}" >&2
  echo "Installing them needs root, and there is no sudo here. Have root run:" >&2
  echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  echo "then start this command again." >&2
  exit 1
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
