#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run the tool.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  libudev-dev umockdev libumockdev-dev libglib2.0-dev
  libbenchmark-dev
  xvfb x11-utils xdotool imagemagick fonts-liberation libx11-dev
  time util-linux
  g++-mingw-w64-x86-64 wine wine64 doctest-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
