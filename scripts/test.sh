#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, then the core's tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_CORE_ONLY=ON
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure

FUZZ_SECONDS="${FUZZ_SECONDS:-60}" scripts/fuzz.sh
