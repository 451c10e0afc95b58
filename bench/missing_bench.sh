#!/usr/bin/env bash
# fenk -M (missing calls left out of the model) against the missing code
# counted as an allele, on data simulated by fenksim (seeded):
#   (a) model choice: K = 3 populations, a fifth of the individuals missing
#       40% of their genotypes (whole loci), the rest 2%; fenk at K = 2..5,
#       REPLICATES runs each, without and with -M. Prints, each way, per K the
#       lowest DIC of the replicates and that run's KEst, the K of the lowest
#       DIC, and the adjusted Rand index of the K = 3 runs' assignments with
#       the true populations; and the same for the same data without any
#       missing call, the yardstick.
#   (b) cost: 1,000 individuals x 50,000 SNPs, 5% of the copies missing,
#       K = 3; time per sweep without and with -M on the same data, all
#       cores and one core (taskset -c 0), and their ratio. A sweep's time is
#       the time between the first and the last progress line ("NNN sweeps
#       completed.") over the sweeps between them, the best of REPEATS runs,
#       the runs without and with -M taking turns.
#       The one-core and all-cores runs with -M must write the same results.
# Environment: BUILD_DIR (default build), CASES (default "a b"), REPLICATES
# (default 3), SWEEPS_A (default 2000), SWEEPS_B (default 300), REPEATS
# (default 3), QUICK=1 (fewer sweeps and one repeat).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_NUMERIC=C
BUILD_DIR="${BUILD_DIR:-build}"
if [ "${QUICK:-0}" = 1 ]; then
  SWEEPS_A="${SWEEPS_A:-600}"
  SWEEPS_B="${SWEEPS_B:-200}"
  REPEATS="${REPEATS:-1}"
  REPLICATES="${REPLICATES:-2}"
fi
CASES="${CASES:-a b}"
REPLICATES="${REPLICATES:-3}"
SWEEPS_A="${SWEEPS_A:-2000}"
SWEEPS_B="${SWEEPS_B:-300}"
REPEATS="${REPEATS:-3}"
SIM="$BUILD_DIR/bin/fenksim"
FENK="$BUILD_DIR/bin/fenk"
if [ ! -x "$SIM" ] || [ ! -x "$FENK" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target fenk fenksim >/dev/null
fi
SIM="$(realpath "$SIM")"
FENK="$(realpath "$FENK")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

# Adjusted Rand index of the assignments (an AP file: the cluster of highest
# probability) with the true populations (one per line).
ari() {
  awk 'FNR == NR { truth[FNR] = $1; next }
       /\t/ { n++; split($0, f, "\t"); m = split(f[2], p, " "); best = 1
              for (k = 2; k <= m; k++) if (p[k] + 0 > p[best] + 0) best = k
              both[truth[n] "," best]++; rowT[truth[n]]++; rowZ[best]++ }
       function c2(x) { return x * (x - 1) / 2 }
       END { for (e in both) s += c2(both[e]); for (e in rowT) a += c2(rowT[e]); for (e in rowZ) b += c2(rowZ[e])
             ex = a * b / c2(n); top = (a + b) / 2
             printf "%.3f\n", (top == ex) ? 1 : (s - ex) / (top - ex) }' "$1" "$2"
}

case_a() {
  local N=300 L=60 burn=$((SWEEPS_A / 4))
  echo "(a) K = 3, N = $N, L = $L (8 alleles), 20% of individuals missing 40% of their genotypes, the rest 2%"
  echo "    fenk -K2..5 -S$SWEEPS_A -B$burn, $REPLICATES replicates each; per K the lowest DIC of its replicates"
  echo "    (the run one keeps), its KEst (clusters of 1/(8K) of the individuals or more) and, at K = 3,"
  echo "    the adjusted Rand index (ARI) of its assignments with the true populations, and the mean ARI"
  cd "$WORK"
  # The same seed without --missing writes the same values, none missing.
  "$SIM" --quiet --seed=7 --N=$N --L=$L --alleles=8 --K=3 --out=none.txt
  "$SIM" --quiet --seed=7 --N=$N --L=$L --alleles=8 --K=3 --missing=0.02 --missing-unit=genotype \
    --missing-group=0.2 --missing-group-rate=0.4 --out=a.txt
  for way in none without with; do
    local flag="" data=a
    [ "$way" = with ] && flag="-M-9"
    [ "$way" = none ] && data=none
    : >runs.txt
    for K in 2 3 4 5; do
      for r in $(seq 1 "$REPLICATES"); do
        rm -rf out && mkdir out
        GSL_RNG_SEED=$((100 * K + r)) "$FENK" -F$data.txt -N$N -A2 -L$L -K$K -D1 -S"$SWEEPS_A" -B$burn -T-1 \
          -X0 -XL0 -oout $flag >/dev/null 2>&1
        # K, DIC, KEst, ARI
        echo "$K $(awk -F'\t' 'NR == 2 { print $5, $2 }' out/$data.txt_allCriteria.txt) \
          $(ari a_truth.txt out/$data.txtAP.txt)" >>runs.txt
      done
    done
    case "$way" in
      none) printf "    %-16s" "no missing call:" ;;
      *) printf "    %-16s" "$way -M:" ;;
    esac
    awk '{ if (!($1 in dic) || $2 < dic[$1]) { dic[$1] = $2; kest[$1] = $3; ari[$1] = $4 }
           if ($1 == 3) { sum += $4; n++ } }
         END { best = 0
               for (K = 2; K <= 5; K++) { printf " K=%d DIC %.1f (KEst %d)", K, dic[K], kest[K]
                                           if (!best || dic[K] < dic[best]) best = K }
               printf "\n%21slowest DIC at K = %d (KEst %d); ARI at K = 3: %.3f, mean of the replicates %.3f\n",
                      "", best, kest[best], ari[3], sum / n }' runs.txt
  done
  cd - >/dev/null
}

# Seconds per sweep of one run: first to last progress line over the sweeps
# between them.
sweep_time() {
  local out=$1
  shift
  rm -rf "$out" && mkdir -p "$out"
  "$@" -o"$out" 2>/dev/null | while IFS= read -r line; do
    case "$line" in
      *" sweeps completed.") echo "${EPOCHREALTIME/,/.} ${line%% *}" ;;
    esac
  done | awk 'NR == 1 { t0 = $1; s0 = $2 } { t1 = $1; s1 = $2 } END { printf "%.6f\n", (t1 - t0) / (s1 - s0) }'
}

# Best of REPEATS runs of each command given as a name (a function), the two
# interleaved so that a change of the machine's load falls on both alike.
best_pair() {
  local a=$1 b=$2 bestA="" bestB=""
  for _ in $(seq 1 "$REPEATS"); do
    local t
    t=$("$a")
    if [ -z "$bestA" ] || [ "$(echo "$t < $bestA" | bc -l)" = 1 ]; then bestA=$t; fi
    t=$("$b")
    if [ -z "$bestB" ] || [ "$(echo "$t < $bestB" | bc -l)" = 1 ]; then bestB=$t; fi
  done
  echo "$bestA $bestB"
}

case_b() {
  local N=1000 L=50000
  echo "(b) N = $N, L = $L SNPs, K = 3, 5% of the copies missing; -S$SWEEPS_B, best of $REPEATS"
  cd "$WORK"
  "$SIM" --quiet --seed=3 --N=$N --L=$L --alleles=2 --K=3 --missing=0.05 --out=b.txt
  args=(-Fb.txt -N$N -A2 -L$L -K3 -D1 -S"$SWEEPS_B" -B100 -T-1 -X0 -XL0)
  all_plain() { sweep_time all_plain env GSL_RNG_SEED=1 "$FENK" "${args[@]}"; }
  all_m() { sweep_time all_m env GSL_RNG_SEED=1 "$FENK" "${args[@]}" -M-9; }
  one_plain() { sweep_time one_plain env GSL_RNG_SEED=1 taskset -c 0 "$FENK" "${args[@]}"; }
  one_m() { sweep_time one_m env GSL_RNG_SEED=1 taskset -c 0 "$FENK" "${args[@]}" -M-9; }
  local all1 allM one1 oneM
  read -r all1 allM <<<"$(best_pair all_plain all_m)"
  read -r one1 oneM <<<"$(best_pair one_plain one_m)"
  printf "    all cores: %7.1f ms a sweep without -M, %7.1f ms with -M, ratio %.3f\n" \
    "$(echo "$all1 * 1000" | bc -l)" "$(echo "$allM * 1000" | bc -l)" "$(echo "$allM / $all1" | bc -l)"
  printf "    one core:  %7.1f ms a sweep without -M, %7.1f ms with -M, ratio %.3f\n" \
    "$(echo "$one1 * 1000" | bc -l)" "$(echo "$oneM * 1000" | bc -l)" "$(echo "$oneM / $one1" | bc -l)"
  local same=yes
  for f in all_m/*.txt; do cmp -s "$f" "one_m/$(basename "$f")" || same=no; done
  echo "    -M on one core and on all cores wrote the same results: $same"
  cd - >/dev/null
  [ "$same" = yes ]
}

echo "fenk: $FENK (kernels: ${FENK_KERNELS:-default})"
for c in $CASES; do
  "case_$c"
done
