#!/usr/bin/env bash
# Builds the tool for 64-bit Windows: Qt for Windows first, once per machine
# (scripts/build-qt-windows.sh), then Quorvel_Tool1.exe with it, and leaves the portable folder,
# zipped, as build-windows/Quorvel_Tool1-<version>-win64.zip, and the setup program beside it,
# Quorvel_Tool1-<version>-win64-setup.exe. Arguments go to CMake (-DQUORVEL_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

qt="$(scripts/build-qt-windows.sh)"

# Qt's toolchain file points CMake at Qt for Windows and Debian's host tools (moc, uic, rcc), and
# loads the MinGW-w64 toolchain behind it.
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/scripts/mingw-w64-x86_64.cmake" \
  -DBUILD_TESTING=OFF -DQUORVEL_BENCH=OFF "$@"
cmake --build build-windows
(cd build-windows && cpack -G ZIP && cpack -G NSIS)
