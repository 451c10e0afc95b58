#!/usr/bin/env bash
# Builds and runs the Voronoi core benchmark (construction plus neighbourhood
# system, the two pictures, the Voronoi file) on 1,000, 10,000 and 100,000
# random sites. Extra arguments are passed on (other sizes, --out DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target voronoi_bench
"$BUILD_DIR/bin/voronoi_bench" "$@"
