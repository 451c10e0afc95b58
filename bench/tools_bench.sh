#!/usr/bin/env bash
# Builds and runs the data-preparation tools benchmark on data made by the
# seeded simulator: the great-circle matrix of 10,000 individuals (100 million
# pairs written) and the resampling of 2,000 rows x 100,000 loci. Big files go
# to a temporary directory (or --out DIR) and are removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
OUT=""
if [[ "${1:-}" == "--out" ]]; then OUT="$2"; fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target tools_bench fenksim
WORK="${OUT:-$(mktemp -d)}"
mkdir -p "$WORK"
[[ -z "$OUT" ]] && trap 'rm -rf "$WORK"' EXIT

# Coordinates within +-80 (degrees.minutes), one extra column, one locus.
"$BUILD_DIR/bin/fenksim" --seed=12 --N=10000 --A=2 --L=1 --coords --coord-min=-80 --coord-max=80 \
  --extra-cols=1 --out="$WORK/gc.txt" --quiet
"$BUILD_DIR/bin/tools_bench" distances "$WORK/gc.txt" 10000 2 1 "$WORK/gc.dist"
rm -f "$WORK/gc.dist"

# 1,000 diploid individuals = 2,000 rows; coordinates and one extra column.
"$BUILD_DIR/bin/fenksim" --seed=13 --N=1000 --A=2 --L=100000 --coords --extra-cols=1 \
  --out="$WORK/loci.txt" --quiet
for S in 1000 50000; do
  "$BUILD_DIR/bin/tools_bench" resample "$WORK/loci.txt" 2000 100000 "$S" 1 "$WORK/loci_$S.txt"
  rm -f "$WORK/loci_$S.txt"
done
