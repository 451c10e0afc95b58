#!/usr/bin/env bash
# New Project and Close + reopen from the recent projects on the real shell
# (offscreen, or the display in DISPLAY with QT_QPA_PLATFORM=xcb), for seeded
# fenksim data files: diploid, two alleles per locus, one qualitative and one
# quantitative covariate, coordinates. Prints each step's time and the
# process's peak memory (VmHWM) and its maximum resident set size.
# Environment: BUILD_DIR (default build), SIZES (default "1000x50000
# 10000x10000"; add 10000x100000 for a 4 GB file), WORK (default a temporary
# folder, removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p "${BUILD_DIR:-build}"
BUILD_DIR="$(realpath "${BUILD_DIR:-build}")"
SIZES="${SIZES:-1000x50000 10000x10000}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j3 --target shellopen_bench fenksim >/dev/null
WORK="${WORK:-}"
if [ -z "$WORK" ]; then
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for size in $SIZES; do
  N=${size%x*}
  L=${size#*x}
  dir="$WORK/$size"
  mkdir -p "$dir"
  [ -f "$dir/d.txt" ] || "$BUILD_DIR/bin/fenksim" --N="$N" --L="$L" --alleles=2 --qual=1 --quant=1 --coords \
    --seed=1 --out="$dir/d.txt" >/dev/null
  rm -f "$dir"/study.tp* "$dir"/d.txtVC "$dir"/d.txtVD.png "$dir"/d.txtND.png
  echo "== $N individuals x $L loci ($(du -h "$dir/d.txt" | cut -f1))"
  config=$(mktemp -d)
  # The shell writes coordinates.txt in its current folder: the project's.
  (cd "$dir" && XDG_CONFIG_HOME="$config" /usr/bin/time -f "maximum resident set size %M kB" \
    "$BUILD_DIR/bin/shellopen_bench" "$dir" "$N" "$L" 2>&1 | grep -v "^QStandardPaths")
  rm -rf "$config" "$dir/coordinates.txt"
done
