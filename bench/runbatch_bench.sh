#!/usr/bin/env bash
# Runs a batch of tiny fenk runs through the real main window (offscreen) and
# prints the engines' time, the shell's own time per run, the shell's peak
# memory after 50, 100 and 200 runs, and the time the information window
# takes to show one run that prints 100,000 lines.
# Environment: BUILD_DIR (default build), RUNS (default 200), LINES (default 100000).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
RUNS="${RUNS:-200}"
LINES="${LINES:-100000}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target fenk fenksim runbatch_bench >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD_DIR/bin/fenksim" --quiet --seed=5 --N=30 --L=6 --coords --quant=1 --out="$WORK/pop.txt"
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bin/runbatch_bench" "$WORK/pop.txt" "$BUILD_DIR/bin/fenk" "$RUNS" "$LINES"
