#!/usr/bin/env bash
# Installs what is missing, builds, and runs fenk on the bundled example data set.
# The results are left in ./out/example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
OUT="out/example"
mkdir -p "$OUT"
# examples/example.txt: 40 diploid individuals, 8 loci, one qualitative and one
# quantitative covariate and coordinates, simulated from 3 populations.
./build/bin/fenk -Fexample.txt -iexamples -o"$OUT" -N40 -A2 -L8 -K3 -D1 -S2000 -B500 -T1 -X1 -XL1
echo
echo "Results are in $OUT/"
