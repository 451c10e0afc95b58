#!/usr/bin/env bash
# Compresses a 600 x 150,100 px up-filtered RGB chart (270 MB), random and
# text-like data with our deflate and with the system zlib, row by row, and
# prints MB/s of each and whether the bytes are the same. Builds deflate_bench
# in ${BUILD_DIR:-build} first.
#   bench/deflate_bench.sh [chart_rows] [chart_width]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" --target deflate_bench -j"$(nproc)" >/dev/null
"$BUILD_DIR/bin/deflate_bench" "$@"
