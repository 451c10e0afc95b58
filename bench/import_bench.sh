#!/usr/bin/env bash
# fenkimport against the field's own tool on the same BCF file, measured in
# the same run:
#   (i1) 1,000 diploid individuals x 50,000 biallelic loci: fenksim data
#        (seeded, one extra column for the names) written as VCF by the
#        tests' simvcf, then converted with bcftools view -Ob;
#   (i2) 10,000 x 100,000, only when CASES names it: seeded genotypes drawn by
#        simvcf --random and piped into bcftools view -Ob (fenksim would hold
#        8 GB); a 4 GB data file is written.
# Prints per case, best of REPEATS runs (wall time and peak memory by
# /usr/bin/time):
#   - bcftools query -f '[%GT\t]\n' FILE > out: the matrix extracted, written
#     to a file, not transposed;
#   - fenkimport --vcf=FILE --samples=TABLE --out=DATA: the whole import with
#     its default threads (the process's cores), and with --threads=1;
#   - the ratio fenkimport / bcftools query, and peak memory per allele copy.
# Environment: BUILD_DIR (default build), CASES (default "i1"), REPEATS
# (default 3), KEEP=1 keeps the work folder (printed).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_NUMERIC=C
BUILD_DIR="${BUILD_DIR:-build}"
CASES="${CASES:-i1}"
REPEATS="${REPEATS:-3}"
for tool in bcftools /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target fenkimport fenksim simvcf >/dev/null
IMPORT="$(realpath "$BUILD_DIR/bin/fenkimport")"
SIM="$(realpath "$BUILD_DIR/bin/fenksim")"
SIMVCF="$(realpath "$BUILD_DIR/tests/simvcf")"
WORK="$(mktemp -d)"
if [ "${KEEP:-0}" = 1 ]; then echo "work folder: $WORK"; else trap 'rm -rf "$WORK"' EXIT; fi
trap 'exit 130' INT TERM

# best WHAT CMD...: runs CMD REPEATS times; sets BEST_S (seconds) and BEST_KB
# (peak resident KB of the best run).
best() {
  local what="$1"; shift
  BEST_S=""; BEST_KB=""
  for _ in $(seq "$REPEATS"); do
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >"$WORK/stdout" 2>"$WORK/stderr" || {
      echo "$what failed:" >&2; cat "$WORK/stderr" >&2; exit 1; }
    read -r s kb <"$WORK/time"
    if [ -z "$BEST_S" ] || awk -v a="$s" -v b="$BEST_S" 'BEGIN{exit !(a<b)}'; then BEST_S=$s; BEST_KB=$kb; fi
  done
}

# bcftools query writes the matrix to a file, as fenkimport writes its own.
query() { bcftools query -f '[%GT\t]\n' "$1" >"$2"; }
export -f query
# calc EXPR: awk's arithmetic (no bc needed).
calc() { awk "BEGIN { print $1 }"; }

measure() {
  local name="$1" bcf="$2" table="$3" N="$4" L="$5"
  echo "($name) $N individuals x $L loci, diploid, BCF $(du -h "$bcf" | cut -f1), best of $REPEATS," \
       "$(nproc) cores, load at start $(cut -d' ' -f1 /proc/loadavg)"
  best "bcftools query" bash -c 'query "$0" "$1"' "$bcf" "$WORK/query.txt"
  local qs=$BEST_S qkb=$BEST_KB
  printf "  bcftools query [%%GT\\\\t]:   %8.2f s  peak %7.1f MB  (output %s)\n" "$qs" "$(calc "$qkb/1024")" \
         "$(du -h "$WORK/query.txt" | cut -f1)"
  rm -f "$WORK/query.txt"
  best "fenkimport" "$IMPORT" --vcf="$bcf" --samples="$table" --out="$WORK/data.txt"
  local is=$BEST_S ikb=$BEST_KB
  printf "  fenkimport (all cores):     %8.2f s  peak %7.1f MB  (output %s)  ratio %.2f\n" "$is" \
         "$(calc "$ikb/1024")" "$(du -h "$WORK/data.txt" | cut -f1)" "$(calc "$is/$qs")"
  printf "  peak bytes per allele copy: %.2f\n" "$(calc "$ikb*1024/($N*2*$L)")"
  rm -f "$WORK/data.txt" "$WORK/data.txt.loci.txt"
  best "fenkimport --threads=1" "$IMPORT" --vcf="$bcf" --samples="$table" --out="$WORK/data.txt" --threads=1
  printf "  fenkimport --threads=1:     %8.2f s  peak %7.1f MB  ratio %.2f\n" "$BEST_S" \
         "$(calc "$BEST_KB/1024")" "$(calc "$BEST_S/$qs")"
  rm -f "$WORK/data.txt" "$WORK/data.txt.loci.txt"
}

for c in $CASES; do
  case "$c" in
    i1)
      "$SIM" --quiet --seed=1 --N=1000 --A=2 --L=50000 --alleles=2 --K=3 --extra-cols=1 --out="$WORK/i1.txt"
      "$SIMVCF" --data="$WORK/i1.txt" --N=1000 --A=2 --L=50000 --vcf="$WORK/i1.vcf" --table="$WORK/i1.tsv"
      rm -f "$WORK/i1.txt" "$WORK/i1_truth.txt"
      bcftools view -Ob -o "$WORK/i1.bcf" "$WORK/i1.vcf"
      rm -f "$WORK/i1.vcf"
      measure i1 "$WORK/i1.bcf" "$WORK/i1.tsv" 1000 50000
      ;;
    i2)
      "$SIMVCF" --random --seed=2 --N=10000 --A=2 --L=100000 --vcf=/dev/stdout --table="$WORK/i2.tsv" |
        bcftools view -Ob --threads 2 -o "$WORK/i2.bcf"
      measure i2 "$WORK/i2.bcf" "$WORK/i2.tsv" 10000 100000
      ;;
    *) echo "unknown case $c (i1, i2)" >&2; exit 2 ;;
  esac
done
