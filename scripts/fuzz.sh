#!/usr/bin/env bash
# Feeds arbitrary byte streams through the frame decoder and the reply handling for a bounded time.
# FUZZ_SECONDS (default 300) bounds the run; a crash leaves its input in build-fuzz/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-300}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVEL_FUZZ=ON -DQUORVEL_CORE_ONLY=ON -DQUORVEL_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_decoder

corpus=build-fuzz/corpus
mkdir -p "$corpus"
# Seeds: a status reply, a split reply and a stuffed one.
printf '\xc0\x2a\x50\x7a\xc0' >"$corpus/reply"
printf '\x03\xc0\x2a\x50\x7a\xc0\xc0\x2a\xdb\xdc\xea\xc0' >"$corpus/split"
cd build-fuzz
./fuzz/fuzz_decoder -max_total_time="$seconds" -max_len=70000 -print_final_stats=1 corpus 2>&1 | tail -n 12
