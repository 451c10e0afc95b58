#!/usr/bin/env bash
# Each sweep's log-likelihood against the sum over its allele copies in long
# double (compensated, in the order individual, copy, locus): the largest
# relative error of the sum fenk records (from the clusters' allele counts) and
# of the former chain over every copy in double, on seeded runs of
#   (small) 200 diploid individuals x 20 loci of 10 alleles, K = 3, 500 sweeps
#   (s1)    1,000 x 50,000 two-allele loci, K = 3, no covariates, 40 sweeps
#   (s2)    10,000 x 10,000, K = 3, two covariates and trend 1, 40 sweeps
# (the data of bench/snp_bench.sh). Each sweep's reference takes about a
# second at s1 and s2. Environment: BUILD_DIR (default build), CASES (default
# "small s1 s2").
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
CASES="${CASES:-small s1 s2}"
SIM="$BUILD_DIR/bin/fenksim"
BENCH="$BUILD_DIR/bin/lh_accuracy_bench"
if [ ! -x "$SIM" ] || [ ! -x "$BENCH" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target fenksim lh_accuracy_bench >/dev/null
fi
BENCH="$(realpath "$BENCH")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
mkdir out
export GSL_RNG_SEED=1
for c in $CASES; do
  case "$c" in
    small)
      "$OLDPWD/$SIM" --quiet --seed=1 --N=200 --L=20 --alleles=10 --K=3 --out=small.txt
      "$BENCH" "small, 200 x 20, 10 alleles" -Fsmall.txt -oout/ -N200 -A2 -L20 -K3 -D1 -S500 -B100 \
        -T-1 -X0 -XL0
      ;;
    s1)
      "$OLDPWD/$SIM" --quiet --seed=5 --N=1000 --L=50000 --alleles=2 --K=3 --out=s1.txt
      "$BENCH" "s1, 1,000 x 50,000" -Fs1.txt -oout/ -N1000 -A2 -L50000 -K3 -D1 -S40 -B10 -T-1 -X0 -XL0
      ;;
    s2)
      "$OLDPWD/$SIM" --quiet --seed=6 --N=10000 --L=10000 --alleles=2 --K=3 --qual=1 --quant=1 --coords \
        --trend=1 --out=s2.txt
      "$BENCH" "s2, 10,000 x 10,000, covariates" -Fs2.txt -oout/ -N10000 -A2 -L10000 -K3 -D1 -S40 -B10 \
        -T1 -X1 -XL1
      ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
  rm -f ./*.txt
done
