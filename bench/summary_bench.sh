#!/usr/bin/env bash
# Times the summary of a project with many registered runs through the real
# main window (offscreen): load, open, filter at 10 %, DIC chart.
# Environment: BUILD_DIR (default build), RUNS (default 10000).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
RUNS="${RUNS:-10000}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target summary_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bin/summary_bench" "$RUNS"
