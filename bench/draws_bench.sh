#!/usr/bin/env bash
# The sampler's generator (GSL's mt19937 with its numbers made in blocks)
# against GSL's own, draw for draw, on GAMMA_DRAWS gamma draws (default 10^8)
# of the shapes runs use and the other kinds of a sweep's draws; then the
# time of a sweep's frequency draws with each. Exits 1 when any value
# differs. Environment: BUILD_DIR (default build), GAMMA_DRAWS.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
BENCH="$BUILD_DIR/bin/draws_bench"
if [ ! -x "$BENCH" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target draws_bench >/dev/null
fi
"$BENCH" "${GAMMA_DRAWS:-100000000}"
