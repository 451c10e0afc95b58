#!/bin/bash
# Writes small valid seed inputs for every harness into OUT/<harness>/:
# data files from the simulator and the test fixtures, each followed by the
# option bytes its harness reads at the end of an input.
# Usage: fuzz/make_seeds.sh FENKSIM OUT [FUZZER_BIN_DIR]
set -e
sim=$1
out=$2
bin=$3
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../tests/engine/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
for h in loaddata loadcf loadbeta qualinfo newdata predict_cli training runoptions loadvoronoi getvoronoi; do
  mkdir -p "$out/fuzz_$h"
done

# bytes 1 2 3 ... -> the raw bytes (values below 256)
bytes() { for b in "$@"; do printf "\\$(printf %03o "$b")"; done; }
# seed HARNESS NAME FILE OPTION-BYTES...
seed() {
  local h=$1 name=$2 file=$3
  shift 3
  { cat "$file"; bytes "$@"; } > "$out/fuzz_$h/$name"
}

# Data files. LoadData option bytes: N-1 A-1 L-1 D Q X ER EC flags(1 spy, 2 ref,
# 4 recessive, 8 thrown, 16 coordinates without a trend) T+1 nb_var_regr
# split(% 3: none, individuals, loci; bits 2-7: which go to validation, 128:
# training numbered backwards).
s() { "$sim" --quiet --seed=7 --N=3 --A=2 --L=3 --alleles=3 "$@"; }
s --out="$tmp/plain.txt"
seed loaddata plain "$tmp/plain.txt" 2 1 2 0 0 0 0 0 0 0 2 0
s --spy --out="$tmp/spy.txt"
seed loaddata spy "$tmp/spy.txt" 2 1 2 0 0 0 0 0 1 0 2 0
s --coords --trend=3 --quant=1 --qual=1 --out="$tmp/cov.txt"
seed loaddata cov "$tmp/cov.txt" 2 1 2 0 1 1 0 0 0 4 2 0
s --coords --trend=2 --nb-var-regr=1 --dummies=1 --ref=1 --extra-rows=1 --extra-cols=1 --recessive \
  --qual=2 --out="$tmp/full.txt"
seed loaddata full "$tmp/full.txt" 2 1 2 1 2 0 1 1 6 3 1 0
s --spy --coords --trend=1 --dummies=2 --ref=1 --quant=2 --out="$tmp/spyfull.txt"
seed loaddata spyfull "$tmp/spyfull.txt" 2 1 2 2 0 2 0 0 3 2 2 0
seed loaddata split_individuals "$tmp/full.txt" 2 1 2 1 2 0 1 1 6 3 1 145
seed loaddata split_loci "$tmp/spy.txt" 2 1 2 0 0 0 0 0 1 0 2 23
# Fixtures of the reader's tests (three diploid individuals, two loci).
seed loaddata fix_plain "$fixtures/io_plain_default.txt" 2 1 1 0 0 0 0 0 0 0 2 0
seed loaddata fix_full "$fixtures/io_full_default.txt" 2 1 1 1 1 1 2 2 6 4 2 0
seed loaddata fix_full_spy "$fixtures/io_full_spy.txt" 2 1 1 1 1 1 2 2 7 4 2 0

# Levels of the qualitative covariates: N A L Q X ER EC flags(1 spy, 2 ref,
# 4 recessive, 8 coordinates) and two unused bytes.
seed qualinfo cov "$tmp/cov.txt" 3 2 3 1 1 0 0 8 0 0
seed qualinfo full "$tmp/full.txt" 3 2 3 2 0 1 1 14 0 0
seed qualinfo fix_full_spy "$fixtures/io_full_spy.txt" 3 2 2 1 1 2 2 15 0 0

# New data: N-1 Q X ER EC flags(1 coordinates) count0 codes0(4) count1 codes1(4).
printf 'a 5 0.5 1 2\nb 2 -1 3 -1\nc 9 2 0.5 4\n' > "$tmp/new.txt"
seed newdata qual_quant_xy "$tmp/new.txt" 2 1 1 0 1 1 3 5 2 9 0 0 0 0 0 0
printf 'h\n0.5\n-1\n7\n' > "$tmp/new2.txt"
seed newdata header_quant "$tmp/new2.txt" 2 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0

# Beta files: B-1 Kc-1 and two unused bytes.
s --coords --trend=2 --quant=1 --qual=1 --K=3 --beta-out="$tmp/beta.txt" --out="$tmp/b.txt"
seed loadbeta k3 "$tmp/beta.txt" 8 1 0 0
printf '0.1\t0.2\t\n' > "$tmp/beta1.txt"
seed loadbeta small "$tmp/beta1.txt" 1 0 0 0

# State file: K-1 L-1 N-1 J-1 per locus.
printf '2 2 2 3 3 0.5 0.5 0.2 0.3 0.5 0.1 0.9 0.3 0.3 0.4 0 1 1 ' > "$tmp/cf.txt"
seed loadcf k2 "$tmp/cf.txt" 1 1 2 1 2 0 0 0

# Training configurations: N L.
printf 'Individuals\nconf1: 1 2 3\nconf2: 2 4 9\n' > "$tmp/tr.txt"
seed training indiv "$tmp/tr.txt" 10 10
printf 'Loci\r\na:1 3\r\nb: 2\r\n' > "$tmp/tr2.txt"
seed training loci "$tmp/tr2.txt" 10 4

# Command lines, one argument per line.
printf -- '-Fdata.txt\n-N10\n-A2\n-L5\n-K2\n-D1\n-S100\n-B10\n-T-1\n-X0\n-XL0' > "$out/fuzz_runoptions/plain"
printf -- '-Fd.txt\n-N10\n-A2\n-L5\n-K3\n-D0.5\n-S100\n-B10\n-BS5\n-T2\n-X1\n-XL1\n-r1\n-c2\n-d3\n-n1\n-ref\n-rcy\n-spn\n-iin\n-oout\n-orun7' \
  > "$out/fuzz_runoptions/full"

# Prediction: arguments, then beta.txt, new.txt and data.txt after lines "%%".
s --N=6 --coords --trend=1 --quant=1 --qual=1 --K=3 --beta-out="$tmp/pbeta.txt" --out="$tmp/pdata.txt"
printf '3 0.5 1 2\n1 -1 3 -1\n' > "$tmp/pnew.txt"
# (without admixture the last of the three clusters has no coefficients)
for adm in n y; do
  k=3; [ "$adm" = y ] && k=2
  { printf -- '-predict\n-BETAbeta.txt\n-newFnew.txt\n-newN2\n-K%s\n-T1\n-X1\n-XL1\n-adm%s\n-oout\n-Fdata.txt\n-N6\n-A2\n-L3\n-plotn' "$k" "$adm"
    printf '\n%%%%\n'; cat "$tmp/pbeta.txt"; printf '\n%%%%\n'; cat "$tmp/pnew.txt"; printf '\n%%%%\n'; cat "$tmp/pdata.txt"
  } > "$out/fuzz_predict_cli/qual_$adm"
done
{ printf -- '-predict\n-BETAbeta.txt\n-newFnew.txt\n-newN2\n-K2\n-T-1\n-X1\n-XL0\n-admn\n-oout\n-plotn'
  printf '\n%%%%\n0.5 1\n%%%%\n0.5\n-1\n'; } > "$out/fuzz_predict_cli/quant"

# Sites: dummies weighted, then per site a mode byte and its values
# (mode 0: grid x y; 1: fractions; 2: raw doubles; 3: exponent and two integers).
bytes 1 1 0 0 0 0 1 0 0 1 0 1 1 0 2 2 0 3 1 0 1 2 > "$out/fuzz_getvoronoi/grid"
bytes 0 0 0 0 0 0 2 0 0 4 0 0 6 0 1 0 1 1 > "$out/fuzz_getvoronoi/collinear"
bytes 0 1 3 100 1 2 3 10 20 3 100 5 1 1 0 7 1 0 9 0 > "$out/fuzz_getvoronoi/huge"

# A Voronoi file written by the construction harness on the grid seed.
if [ -n "$bin" ] && [ -x "$bin/fuzz_getvoronoi" ]; then
  mkdir -p "$tmp/v"
  TMPDIR=$tmp/v "$bin/fuzz_getvoronoi" "$out/fuzz_getvoronoi/grid" > /dev/null 2>&1 || true
  for f in "$tmp"/v/*voronoi.txt; do [ -f "$f" ] && cp "$f" "$out/fuzz_loadvoronoi/grid"; done
fi
printf 'Voronoi-1.0 2 0 0 0 1 1 1 1 1 0 1 0 1 -0.1 1.1 -0.1 1.1 1 0 1 0.5 1e+168 1e+168 0 1e+168 1e+168 0 0 0 0 1 1 1 0 2 1 1 1 0 ' \
  > "$out/fuzz_loadvoronoi/two"
echo "seeds in $out"
