#!/usr/bin/env bash
# Times fenk's whole process, and its sweeps alone, against the yardstick
# compiled from ../shared/bench/roofline.c (relative to the top of the tree;
# the irreducible work of a no-covariate sweep in plain C) on the same
# simulated genotypes and sweep count, one after the other, best of three.
# Prints per case the two ratios and fenk's peak memory:
#   (a) 1000 diploid individuals x 100 loci, K = 3, no covariates, 600 sweeps
#   (b) as (a) with one qualitative and one quantitative covariate, trend
#       degree 1 (the yardstick runs on the genotype columns only)
#   (d) 5000 x 20, K = 3, no covariates, 600 sweeps
#   (K10) as (a) with K = 10
# "Sweeps" is the time from the start of the process to the progress line of
# its last sweep (data reading included, results excluded).
# With CORES=n, fenk and the yardstick run bound to the first n cores (fenk
# draws its charts concurrently on the cores it may use).
# Environment: CORES (default: all), BUILD_DIR (default build), FENK (default BUILD_DIR/bin/fenk), SWEEPS (default 600), BURNIN
# (default 100), REPEATS (default 3), CASES (default "a b d K10").
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
SWEEPS="${SWEEPS:-600}"
BURNIN="${BURNIN:-100}"
REPEATS="${REPEATS:-3}"
CASES="${CASES:-a b d K10}"
BIND=()
if [ -n "${CORES:-}" ]; then BIND=(taskset -c "0-$((CORES - 1))"); fi
ROOFLINE_SRC="../shared/bench/roofline.c"
SIM="$BUILD_DIR/bin/fenksim"
FENK="${FENK:-$BUILD_DIR/bin/fenk}"
if [ ! -x "$SIM" ] || [ ! -x "$FENK" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target fenk fenksim >/dev/null
fi
FENK="$(realpath "$FENK")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

ROOF=""
if [ -f "$ROOFLINE_SRC" ]; then
  gcc -O2 -o "$WORK/roofline" "$ROOFLINE_SRC" -lgsl -lgslcblas -lm
  ROOF="$WORK/roofline"
else
  echo "The yardstick $ROOFLINE_SRC is missing: only fenk's own times are printed."
fi

now() { echo "${EPOCHREALTIME/,/.}"; }

# fenk once: sets RUN_WHOLE, RUN_SWEEPS (seconds) and RUN_KB (peak resident kB).
run_fenk() {
  local out="$WORK/out" last="$SWEEPS"
  rm -rf "$out" && mkdir -p "$out"
  local start sweeps_end=""
  start=$(now)
  while IFS= read -r line; do
    case "$line" in
      "$last sweeps completed.") sweeps_end=$(now) ;;
    esac
  done < <(cd "$WORK" && GSL_RNG_SEED=1 /usr/bin/time -f "%M" -o "$WORK/mem" "${BIND[@]}" "$FENK" "$@" -oout 2>"$WORK/err")
  local end
  end=$(now)
  if [ -z "$sweeps_end" ]; then
    echo "fenk $* did not complete its sweeps:" >&2
    cat "$WORK/err" >&2
    exit 1
  fi
  RUN_WHOLE=$(echo "$end - $start" | bc -l)
  RUN_SWEEPS=$(echo "$sweeps_end - $start" | bc -l)
  RUN_KB=$(tail -1 "$WORK/mem")
}

run_roof() {
  local start end
  start=$(now)
  "${BIND[@]}" "$ROOF" "$@" >/dev/null
  end=$(now)
  RUN_ROOF=$(echo "$end - $start" | bc -l)
}

min() { echo "if ($1 < $2) $1 else $2" | bc -l; }

# bench NAME GENOTYPE_FILE N L K FENK_ARGS...
bench() {
  local name="$1" geno="$2" n="$3" l="$4" k="$5"
  shift 5
  local best_whole=1000000 best_sweeps=1000000 best_roof=1000000 kb=0
  for _ in $(seq "$REPEATS"); do
    run_fenk "$@"
    best_whole=$(min "$best_whole" "$RUN_WHOLE")
    best_sweeps=$(min "$best_sweeps" "$RUN_SWEEPS")
    kb=$RUN_KB
    if [ -n "$ROOF" ]; then
      run_roof "$geno" "$n" 2 "$l" "$k" "$SWEEPS"
      best_roof=$(min "$best_roof" "$RUN_ROOF")
    fi
  done
  if [ -n "$ROOF" ]; then
    printf '%-4s whole %.2fx  sweeps %.2fx  of the yardstick (%.2f s)  peak %d MB\n' "$name" \
      "$(echo "$best_whole / $best_roof" | bc -l)" "$(echo "$best_sweeps / $best_roof" | bc -l)" "$best_roof" \
      $((kb / 1024))
  else
    printf '%-4s whole %.2f s  sweeps %.2f s  peak %d MB\n' "$name" "$best_whole" "$best_sweeps" $((kb / 1024))
  fi
}

"$SIM" --quiet --seed=2 --N=1000 --L=100 --alleles=10 --K=3 --out="$WORK/a.txt"
"$SIM" --quiet --seed=3 --N=1000 --L=100 --alleles=10 --K=3 --qual=1 --quant=1 --coords --trend=1 \
  --out="$WORK/b.txt"
cut -d' ' -f5- "$WORK/b.txt" >"$WORK/b_geno.txt"  # qualitative, quantitative, x, y come first
"$SIM" --quiet --seed=4 --N=5000 --L=20 --alleles=10 --K=3 --out="$WORK/d.txt"

echo "fenk against the yardstick, $SWEEPS sweeps, best of $REPEATS, ${CORES:-$(nproc)} core(s)"
common=(-A2 -D1 -S"$SWEEPS" -B"$BURNIN")
for c in $CASES; do
  case "$c" in
    a) bench "(a)" "$WORK/a.txt" 1000 100 3 -Fa.txt -N1000 -L100 -K3 -T-1 -X0 -XL0 "${common[@]}" ;;
    b) bench "(b)" "$WORK/b_geno.txt" 1000 100 3 -Fb.txt -N1000 -L100 -K3 -T1 -X1 -XL1 "${common[@]}" ;;
    d) bench "(d)" "$WORK/d.txt" 5000 20 3 -Fd.txt -N5000 -L20 -K3 -T-1 -X0 -XL0 "${common[@]}" ;;
    K10) bench "K10" "$WORK/a.txt" 1000 100 10 -Fa.txt -N1000 -L100 -K10 -T-1 -X0 -XL0 "${common[@]}" ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
done
