#!/usr/bin/env bash
# Times the sampler on data made by the project's simulator and prints, per
# case, the time per individual x locus x sweep and the peak memory:
#   (a) 200 diploid individuals x 20 loci of 10 alleles, K = 3, no covariates, 6000 sweeps
#   (b) 1000 x 100, K = 3, no covariates
#   (c) as (b) with one qualitative and one quantitative covariate, trend degree 1
#   (d) K from 2 to 10 on the data of (b)
# Environment: BUILD_DIR (default build), SWEEPS and BURNIN for (b) to (d)
# (default 2000 and 500). Builds fenksim and sampler_bench when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
SWEEPS="${SWEEPS:-2000}"
BURNIN="${BURNIN:-500}"
SIM="$BUILD_DIR/bin/fenksim"
BENCH="$BUILD_DIR/bin/sampler_bench"
if [ ! -x "$SIM" ] || [ ! -x "$BENCH" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target fenksim sampler_bench >/dev/null
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

"$SIM" --quiet --seed=1 --N=200 --L=20 --alleles=10 --K=3 --out="$WORK/a.txt"
"$SIM" --quiet --seed=2 --N=1000 --L=100 --alleles=10 --K=3 --out="$WORK/b.txt"
"$SIM" --quiet --seed=3 --N=1000 --L=100 --alleles=10 --K=3 --qual=1 --quant=1 --coords --trend=1 \
  --out="$WORK/c.txt"

# One process per case, so that the peak memory is the case's own.
echo "(a) 200 x 20, K=3, no covariates, 6000 sweeps"
"$BENCH" "$WORK/a.txt" "$WORK" 200 2 20 3 6000 1500
echo "(b) 1000 x 100, K=3, no covariates, $SWEEPS sweeps"
"$BENCH" "$WORK/b.txt" "$WORK" 1000 2 100 3 "$SWEEPS" "$BURNIN"
echo "(c) 1000 x 100, K=3, one qualitative and one quantitative covariate, T=1, $SWEEPS sweeps"
"$BENCH" "$WORK/c.txt" "$WORK" 1000 2 100 3 "$SWEEPS" "$BURNIN" 1 1 1
echo "(d) 1000 x 100, K=2..10, no covariates, $SWEEPS sweeps"
for K in 2 3 4 5 6 7 8 9 10; do
  "$BENCH" "$WORK/b.txt" "$WORK" 1000 2 100 "$K" "$SWEEPS" "$BURNIN"
done
