#!/usr/bin/env bash
# Writes the assignment chart of 10,000 individuals (a 300,100 x 600 PNG) and
# reports time and peak memory (target: at most 256 MB). Builds chart_bench
# in ${BUILD_DIR:-build} first.
#   bench/chart_bench.sh [individuals] [clusters]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" --target chart_bench -j"$(nproc)" >/dev/null
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
N="${1:-10000}"
K="${2:-5}"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -v "$BUILD_DIR/bin/chart_bench" "$N" "$K" "$OUT/ap.png" 2>"$OUT/time.txt"
  grep -E "Elapsed|Maximum resident" "$OUT/time.txt"
else
  "$BUILD_DIR/bin/chart_bench" "$N" "$K" "$OUT/ap.png"
fi
