#!/usr/bin/env bash
# fenk at the size of today's SNP data: two alleles per locus, K = 3, diploid,
# data simulated by fenksim (seeded):
#   (s1) 1,000 individuals x 50,000 loci, no covariates
#   (s2) 10,000 x 10,000, one qualitative and one quantitative covariate,
#        trend degree 1
#   (s3) 10,000 x 100,000, no covariates, a short run, only when CASES names it
#        (a 4 GB data file and 10^9 individual.loci in memory; run once per
#        build)
# Prints per shape, for the fenk under test and, with BASE_FENK, for a second
# build measured in the same run one after the other (and their ratio):
#   - set-up: wall time of a whole run of 2 sweeps (-S2 -B0);
#   - time per sweep on all cores and on one core (taskset -c 0; not at s3):
#     the time between the first and the last "NNN sweeps completed." line
#     divided by the sweeps between them;
#   - the whole run's wall time at that sweep count, all cores;
#   - peak memory (/usr/bin/time %M) and peak bytes per individual.locus.
# Times are the best of REPEATS runs. Every run has GSL_RNG_SEED=1, so the
# script also checks that both builds wrote the same .txt results and the same
# standard output (all but "This run takes ... seconds") in their 2-sweep runs
# (the outputs made from the log-likelihoods alone within 1e-9 relative or one
# unit of the last digit, the pseudo-BF within 1e-3: a build may sum them in
# another order), and that the one-core and all-cores runs of the fenk under
# test wrote the same .txt results. Charts (.png) are not compared: their
# encoding may differ.
# The sweeps' kernels take the widest instruction set the processor has;
# FENK_KERNELS=scalar|avx2|avx512 forces one in the build under test (the
# base build of an older tree ignores it). The shared plain-C roofline.c is no
# longer run: fenk has long passed it, so it is no floor; the base build is
# the yardstick.
# Environment: BUILD_DIR (default build), FENK (default BUILD_DIR/bin/fenk),
# BASE_FENK (the second build; none by default), CASES (default "s1 s2"),
# SWEEPS_S1 (default 300), SWEEPS_S2 (default 200), SWEEPS_S3 (default 200),
# REPEATS (default 2), QUICK=1 (200 sweeps and one repeat unless set).
# Sweep counts are at least 200: fenk prints progress every 100 sweeps.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_NUMERIC=C
BUILD_DIR="${BUILD_DIR:-build}"
if [ "${QUICK:-0}" = 1 ]; then
  SWEEPS_S1="${SWEEPS_S1:-200}"
  SWEEPS_S2="${SWEEPS_S2:-200}"
  REPEATS="${REPEATS:-1}"
fi
SWEEPS_S1="${SWEEPS_S1:-300}"
SWEEPS_S2="${SWEEPS_S2:-200}"
SWEEPS_S3="${SWEEPS_S3:-200}"
REPEATS="${REPEATS:-2}"
CASES="${CASES:-s1 s2}"
BURNIN=100
SIM="$BUILD_DIR/bin/fenksim"
FENK="${FENK:-$BUILD_DIR/bin/fenk}"
if [ ! -x "$SIM" ] || [ ! -x "$FENK" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target fenk fenksim >/dev/null
fi
for s in "$SWEEPS_S1" "$SWEEPS_S2" "$SWEEPS_S3"; do
  if [ "$s" -lt 200 ]; then
    echo "sweep counts must be at least 200 (two progress lines)" >&2
    exit 2
  fi
done
FENK="$(realpath "$FENK")"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

# Both builds run as "fenk" found on PATH: fenk echoes its command line, and
# the two builds' standard outputs are compared.
mkdir -p "$WORK/bin-test" "$WORK/keep"
ln -s "$FENK" "$WORK/bin-test/fenk"
BUILDS=(test)
if [ -n "${BASE_FENK:-}" ]; then
  BASE_FENK="$(realpath "$BASE_FENK")"
  [ -x "$BASE_FENK" ] || { echo "BASE_FENK $BASE_FENK is not executable" >&2; exit 2; }
  mkdir -p "$WORK/bin-base"
  ln -s "$BASE_FENK" "$WORK/bin-base/fenk"
  BUILDS=(test base)
fi

now() { echo "${EPOCHREALTIME/,/.}"; }
calc() { echo "$1" | bc -l; }
min() { calc "if ($1 < $2) $1 else $2"; }
max() { calc "if ($1 > $2) $1 else $2"; }
load() { cut -d' ' -f1 /proc/loadavg; }

# run_fenk BUILD CORES(all|one) KEEP_AS ARGS...: one run in $WORK with results
# in $WORK/out/. Sets RUN_WHOLE (s), RUN_SWEEP (s per sweep between the first
# and last progress lines; empty with fewer than two) and RUN_KB (peak kB).
# With KEEP_AS, the results and the standard output are kept under that name.
run_fenk() {
  local build="$1" cores="$2" keep="$3"
  shift 3
  local bind=()
  [ "$cores" = one ] && bind=(taskset -c 0)
  rm -rf "$WORK/out" && mkdir "$WORK/out"
  local start end line n t first_n="" first_t="" last_n="" last_t=""
  start=$(now)
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      *" sweeps completed.")
        t=$(now)
        n=$((10#${line%% *}))
        if [ -z "$first_n" ]; then first_n=$n first_t=$t; fi
        last_n=$n last_t=$t
        ;;
    esac
    printf '%s\n' "$line"
  done > "$WORK/stdout" < <(cd "$WORK" && rc=0 && PATH="$WORK/bin-$build:$PATH" GSL_RNG_SEED=1 \
    /usr/bin/time -f "%M" -o "$WORK/mem" "${bind[@]}" fenk "$@" -o"$WORK/out/" 2>"$WORK/err" || rc=$?;
    echo "$rc" >"$WORK/rc")
  wait $! || true
  end=$(now)
  if [ "$(cat "$WORK/rc")" != 0 ]; then
    echo "fenk ($build build) $* failed:" >&2
    cat "$WORK/err" >&2
    exit 1
  fi
  RUN_WHOLE=$(calc "$end - $start")
  RUN_SWEEP=""
  if [ -n "$first_n" ] && [ "$last_n" -gt "$first_n" ]; then
    RUN_SWEEP=$(calc "($last_t - $first_t) / ($last_n - $first_n)")
  fi
  RUN_KB=$(tail -1 "$WORK/mem")
  if [ -z "$RUN_SWEEP" ] && [[ " $* " != *" -S2 "* ]]; then
    echo "fenk ($build build) $* printed fewer than two progress lines" >&2
    exit 1
  fi
  if [ -n "$keep" ]; then
    rm -rf "$WORK/keep/$keep"
    mv "$WORK/out" "$WORK/keep/$keep"
    mv "$WORK/stdout" "$WORK/keep/$keep.stdout"
  fi
}

# Names the .txt results that differ between two result folders.
diff_txt() {
  local a="$1" b="$2" f names=()
  for f in $( (cd "$a" && ls -- *.txt; cd "$b" && ls -- *.txt) 2>/dev/null | sort -u); do
    cmp -s "$a/$f" "$b/$f" || names+=("$f")
  done
  echo "${names[*]:-}"
}

# Whether two outputs made from the log-likelihoods alone (LHstock.txt,
# AL.txt, BF.txt, DIC.txt, the criteria table) agree within what each value
# may change: 1e-9 relative or one unit of the last digit printed, the
# pseudo-BF 1e-3 relative. Labels and the criteria table's other columns stay
# the same text.
within_loglik() {
  local kind=plain
  case "$1" in
    *_allCriteria.txt) kind=table ;;
    *BF.txt) kind=bf ;;
    *LHstock.txt | *AL.txt | *DIC.txt) ;;
    *) return 1 ;;
  esac
  awk -F'\t' -v kind="$kind" '
    function unit(t,   m, e) {
      e = 0; m = t
      if (match(t, /[eE]/)) { e = substr(t, RSTART + 1) + 0; m = substr(t, 1, RSTART - 1) }
      return 10 ^ (e - (index(m, ".") ? length(m) - index(m, ".") : 0))
    }
    function num(t) { return t ~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$/ }
    function near(x, y, rule,   d, w) {
      if (x "" == y "") return 1
      if (rule == "same" || !num(x) || !num(y)) return 0
      d = x - y; if (d < 0) d = -d
      w = x < 0 ? -x : x
      if (rule == "bf") return d <= 1e-3 * w
      return d <= 1e-9 * w || d <= unit(x) * (1 + 1e-9)
    }
    NR == FNR { was[FNR] = $0; lines = FNR; next }
    {
      if (FNR > lines) exit 1
      n = split(was[FNR], x, "\t")
      if (n != split($0, y, "\t")) exit 1
      for (c = 1; c <= n; ++c) {
        rule = "lh"
        if (kind == "table") {
          if (FNR == 1) rule = "same"
          else {
            h = head[c]; gsub(/ /, "", h)
            rule = h == "pseudoBF" ? "bf" : (h ~ /^(LHtraining|DIC|DIC2|DIC2_tot|LHmax)$/ ? "lh" : "same")
          }
        }
        if (kind == "bf") rule = c == 1 ? "same" : (FNR == 1 ? "bf" : "lh")
        if (!near(x[c], y[c], rule)) exit 1
      }
      if (FNR == 1 && kind == "table") split(was[1], head, "\t")
      seen = FNR
    }
    END { if (seen != lines) exit 1 }' "$2" "$3"
}

# Reports whether two kept runs agree; with stdout, their standard outputs too.
# With loglik, the outputs made from the log-likelihoods alone may differ
# within what within_loglik allows (builds that sum them in another order).
compare() {
  local label="$1" a="$WORK/keep/$2" b="$WORK/keep/$3" with_stdout="$4" loglik="${5:-}" differ f near="" rest=""
  differ=$(diff_txt "$a" "$b")
  if [ -n "$loglik" ]; then
    for f in $differ; do
      if within_loglik "$f" "$b/$f" "$a/$f"; then near="$near $f"; else rest="$rest $f"; fi
    done
    differ="$rest"
  fi
  if [ "$with_stdout" = stdout ] && ! cmp -s <(grep -v '^This run takes .* seconds' "$a.stdout") \
    <(grep -v '^This run takes .* seconds' "$b.stdout"); then
    differ="$differ standard output"
  fi
  if [ -z "${differ// /}" ] && [ -z "$near" ]; then
    printf '  %-28s outputs identical\n' "$label:"
  elif [ -z "${differ// /}" ]; then
    printf '  %-28s outputs identical, the log-likelihood within its bounds:%s\n' "$label:" "$near"
  else
    printf '  %-28s outputs differ: %s\n' "$label:" "${differ# }"
  fi
}

# row LABEL UNIT SCALE FORMAT VALUE_TEST [VALUE_BASE]
row() {
  local label="$1" unit="$2" scale="$3" fmt="$4" a="$5" b="${6:-}"
  printf '  %-22s %-3s' "$label" "$unit"
  printf " %12$fmt" "$(calc "$a * $scale")"
  if [ -n "$b" ]; then
    printf " %12$fmt" "$(calc "$b * $scale")"
    printf ' %9.2fx' "$(calc "$a / $b")"
  fi
  printf '\n'
}

# bench NAME N L SWEEPS ONE_CORE(yes|no) REPEATS DESCRIPTION FENK_ARGS...
bench() {
  local name="$1" n="$2" l="$3" sweeps="$4" one_core="$5" repeats="$6" what="$7"
  shift 7
  local b r
  declare -A setup sweep_all sweep_one whole kb
  for b in "${BUILDS[@]}"; do
    setup[$b]=1000000 sweep_all[$b]=1000000 sweep_one[$b]=1000000 whole[$b]=1000000 kb[$b]=0
  done
  echo "($name) $what: $sweeps sweeps, best of $repeats, load at start $(load)"
  for r in $(seq "$repeats"); do
    for b in "${BUILDS[@]}"; do
      run_fenk "$b" all "$([ "$r" = 1 ] && echo "$name-setup-$b")" "$@" -S2 -B0
      setup[$b]=$(min "${setup[$b]}" "$RUN_WHOLE")
    done
  done
  for r in $(seq "$repeats"); do
    for b in "${BUILDS[@]}"; do
      run_fenk "$b" all "$([ "$r" = 1 ] && [ "$b" = test ] && echo "$name-all")" "$@" -S"$sweeps" -B"$BURNIN"
      sweep_all[$b]=$(min "${sweep_all[$b]}" "$RUN_SWEEP")
      whole[$b]=$(min "${whole[$b]}" "$RUN_WHOLE")
      kb[$b]=$(max "${kb[$b]}" "$RUN_KB")
    done
  done
  if [ "$one_core" = yes ]; then
    for r in $(seq "$repeats"); do
      for b in "${BUILDS[@]}"; do
        run_fenk "$b" one "$([ "$r" = 1 ] && [ "$b" = test ] && echo "$name-one")" "$@" -S"$sweeps" -B"$BURNIN"
        sweep_one[$b]=$(min "${sweep_one[$b]}" "$RUN_SWEEP")
      done
    done
  fi
  local base=""
  [ "${#BUILDS[@]}" = 2 ] && base=base
  if [ -n "$base" ]; then
    printf '  %-26s %12s %12s %10s\n' "" fenk base "fenk/base"
  else
    printf '  %-26s %12s\n' "" fenk
  fi
  # ${x[$base]:-} is empty without a second build.
  row "set-up (2 sweeps)" s 1 .2f "${setup[test]}" ${base:+"${setup[base]}"}
  row "per sweep, $(nproc) cores" ms 1000 .1f "${sweep_all[test]}" ${base:+"${sweep_all[base]}"}
  if [ "$one_core" = yes ]; then
    row "per sweep, 1 core" ms 1000 .1f "${sweep_one[test]}" ${base:+"${sweep_one[base]}"}
  fi
  row "whole run, $(nproc) cores" s 1 .2f "${whole[test]}" ${base:+"${whole[base]}"}
  row "peak memory" MB "1/1024" .0f "${kb[test]}" ${base:+"${kb[base]}"}
  row "bytes/individual.locus" "" "1024/($n*$l)" .2f "${kb[test]}" ${base:+"${kb[base]}"}
  if [ -n "$base" ]; then
    compare "against the base build" "$name-setup-test" "$name-setup-base" stdout loglik
  fi
  if [ "$one_core" = yes ]; then
    compare "one core and $(nproc) cores" "$name-one" "$name-all" txt
  fi
  echo "  load at end $(load)"
  rm -rf "$WORK/keep/$name"-*
}

echo "fenk $FENK (kernels: ${FENK_KERNELS:-widest})${BASE_FENK:+, base $BASE_FENK}; $(nproc) cores, one core is taskset -c 0"
for c in $CASES; do
  case "$c" in
    s1)
      "$SIM" --quiet --seed=5 --N=1000 --L=50000 --alleles=2 --K=3 --out="$WORK/s1.txt"
      bench s1 1000 50000 "$SWEEPS_S1" yes "$REPEATS" "1,000 x 50,000, no covariates" \
        -Fs1.txt -N1000 -A2 -L50000 -K3 -D1 -T-1 -X0 -XL0
      rm -f "$WORK/s1.txt"
      ;;
    s2)
      "$SIM" --quiet --seed=6 --N=10000 --L=10000 --alleles=2 --K=3 --qual=1 --quant=1 --coords --trend=1 \
        --out="$WORK/s2.txt"
      bench s2 10000 10000 "$SWEEPS_S2" yes "$REPEATS" "10,000 x 10,000, 2 covariates, trend 1" \
        -Fs2.txt -N10000 -A2 -L10000 -K3 -D1 -T1 -X1 -XL1
      rm -f "$WORK/s2.txt"
      ;;
    s3)
      "$SIM" --quiet --seed=7 --N=10000 --L=100000 --alleles=2 --K=3 --out="$WORK/s3.txt"
      bench s3 10000 100000 "$SWEEPS_S3" no 1 "10,000 x 100,000, no covariates" \
        -Fs3.txt -N10000 -A2 -L100000 -K3 -D1 -T-1 -X0 -XL0
      rm -f "$WORK/s3.txt"
      ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
done
