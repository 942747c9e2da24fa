#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the tool for Windows first (Qt for Windows
# is built once per machine), so that the suite runs it under Wine; the whole suite, on the Release
# build the Debian package is made from; the package, built, checked, installed and tried end to end as
# installed, then removed, and built once more elsewhere to the same bytes; the unit and platform tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer; then a short fuzzing run. Root (or
# sudo) is needed only to install packages; everything else runs as the invoking user.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/windows.sh -DQUORVEL_WERROR=ON
scripts/check-windows-package.sh build-windows

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure

scripts/check-package.sh build
scripts/check-reproducible.sh build

# The soak and the end-to-end runs are about time and the real program; the rest runs sanitized.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF \
  -DQUORVEL_WERROR=ON
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure --label-exclude 'soak|e2e'

FUZZ_SECONDS="${FUZZ_SECONDS:-60}" scripts/fuzz.sh
