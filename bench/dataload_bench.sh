#!/bin/sh
# Times the engine's data-file reader on a simulated 10,000 x 100 file, then
# its value tables on ordinary codes and on codes crafted to share a hash slot.
# Usage: bench/dataload_bench.sh BUILD_DIR
set -e
BUILD=${1:-build}
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
"$BUILD/bin/fenksim" --quiet --seed=7 --N=10000 --A=2 --L=100 --quant=1 --coords --trend=1 --out="$DIR/data.txt"
"$BUILD/bin/dataload_bench" "$DIR/data.txt" 10000 2 100 7
"$BUILD/bin/dataload_bench" --values "$DIR" 3
