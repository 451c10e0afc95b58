#!/usr/bin/env bash
# The memory a cluster run asks by default (fenkbatch submit without --mem:
# the engine's estimate for the data plus a margin) against the run's
# measured peak (its maximum resident set size, from /usr/bin/time), per data
# size and K, with seeded fenksim SNP data. Each run is the batch's own
# command, started as its task starts it (GSL_RNG_SEED, SLURM_CPUS_PER_TASK).
# The estimate must never be below the peak, and should be within 1.5 x of it.
# No cluster is needed: the batches are written with --dry-run.
# Usage: bash bench/cluster_memory_bench.sh
#   BUILD_DIR=build  SIZES="1000x2000 1500x2000 ..."  KS="2 6 12"  CPUS=1
#   SWEEPS=60 (the histories over the sweeps are a few kB per sweep)
set -euo pipefail
. "$(dirname "$0")/project_file.sh"
cd "$(dirname "$0")/.."
root="$(pwd)"
bin="$root/${BUILD_DIR:-build}/bin"
for p in fenk fenksim fenkbatch; do
  [ -x "$bin/$p" ] || { echo "build first: $bin/$p is missing" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
sizes="${SIZES:-1000x2000 1500x2000 3000x5000 10000x2000 10000x10000}"
ks="${KS:-2 6 12}"
cpus="${CPUS:-1}"
sweeps="${SWEEPS:-60}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

# A project as the shell writes it around data of N diploid individuals at
# L SNP loci with one quantitative covariate and coordinates.
make_project() {  # folder N L
  mkdir -p "$1"
  "$bin/fenksim" --quiet --seed=11 --N="$2" --L="$3" --alleles=2 --K=3 --quant=1 --coords --out="$1/pop.txt"
  write_project_file "$1" "$2" "$3"
}

# sbatch's memory ("812M", "2G") in MB.
to_mb() {
  awk -v m="$1" 'BEGIN {
    n = m + 0; u = substr(m, length(m));
    if (u == "K" || u == "k") n /= 1024; else if (u == "G" || u == "g") n *= 1024; else if (u == "T" || u == "t") n *= 1048576;
    printf "%.1f", n }'
}

echo "cores: $(nproc); runs of $sweeps sweeps on $cpus CPU(s); memory in MB"
printf '%-12s %4s %10s %10s %7s\n' "N x L" K asked peak ratio
worst_low=""
for size in $sizes; do
  n="${size%x*}"
  l="${size#*x}"
  p="$work/p$size"
  make_project "$p" "$n" "$l"
  for k in $ks; do
    said="$("$bin/fenkbatch" submit --project="$p/lake.tp" --K="$k" --sweeps="$sweeps" --burn-in=10 \
      --cpus="$cpus" --dry-run)"
    asked="$(printf '%s\n' "$said" | sed -n 's/.*memory per run \([0-9]*[KkMmGgTt]\?\)).*/\1/p')"
    batch="$p/lake_BATCH_000001"
    mapfile -d '' -t words <"$batch/tasks/0"
    GSL_RNG_SEED="${words[1]}" SLURM_CPUS_PER_TASK="$cpus" \
      /usr/bin/time -f '%M' -o "$work/peak" "${words[@]:2}" >"$work/run.log" 2>&1 ||
      { echo "the run of $size K=$k failed:" >&2; tail -5 "$work/run.log" >&2; exit 1; }
    peak_kb="$(tail -1 "$work/peak")"
    rm -rf "$batch" "${words[0]}"
    awk -v s="$size" -v k="$k" -v a="$(to_mb "$asked")" -v p="$peak_kb" 'BEGIN {
      peak = p / 1024; r = a / peak
      printf "%-12s %4d %10.1f %10.1f %6.2fx%s\n", s, k, a, peak, r, r < 1 ? "  BELOW THE PEAK" : (r > 1.5 ? "  over 1.5x" : "") }'
  done
done
