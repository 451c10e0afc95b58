#!/usr/bin/env bash
# Cluster batches on the one-node test cluster (scripts/test-cluster.sh),
# with small seeded fenksim data:
#   1. a batch of 1,000 runs (K 2-11 x 100): fenkbatch submit's time, and
#      fenkbatch status's while the shell has the project open and follows it
#      (the shell registers every run; its event loop's longest stall);
#   2. a second batch of 1,000 runs finished while nothing followed it:
#      fenkbatch status registers all of them;
#   3. packing: one run of one CPU alone, then 16 such runs on the node's
#      CPUs, against 2.5 x the one run + 10 s.
# Usage: bash bench/cluster_bench.sh   (BUILD_DIR=build, PACK_SWEEPS=...)
set -euo pipefail
. "$(dirname "$0")/project_file.sh"
cd "$(dirname "$0")/.."
root="$(pwd)"
bin="$root/${BUILD_DIR:-build}/bin"
for p in fenk fenksim fenkbatch cluster_bench; do
  [ -x "$bin/$p" ] || { echo "build first: $bin/$p is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
export FENK_CLUSTER_DIR="$work/cluster"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
XDG_CONFIG_HOME="$work/config"
export XDG_CONFIG_HOME
cleanup() {
  bash "$root/scripts/test-cluster.sh" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$root/scripts/test-cluster.sh" start >/dev/null
if [ -f "$FENK_CLUSTER_DIR/unavailable" ]; then
  cat "$FENK_CLUSTER_DIR/unavailable" >&2
  exit 1
fi
eval "$(bash "$root/scripts/test-cluster.sh" env)"
echo "cores: $(nproc); test cluster: $(sinfo -h -o '%c CPUs, %m MB')"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# A project as the shell writes it around data of N individuals, L loci.
make_project() {  # folder N L
  mkdir -p "$1"
  "$bin/fenksim" --quiet --seed=7 --N="$2" --L="$3" --alleles=2 --K=2 --quant=1 --coords --out="$1/pop.txt"
  write_project_file "$1" "$2" "$3"
}

# Waits until `count` status files are in a batch's status folder.
wait_done() {  # folder count seconds
  local t=0
  while [ "$(find "$1/status" -type f ! -name '*.part' | wc -l)" -lt "$2" ]; do
    sleep 0.2
    t=$((t + 1))
    if [ "$t" -gt $(($3 * 5)) ]; then echo "batch $1 not done in $3 s" >&2; exit 1; fi
  done
}

P="$work/thousand"
make_project "$P" 20 6
small=(--sweeps=20 --burn-in=5 --mem=64M)

echo
echo "1. A batch of 1,000 runs, followed by the shell"
t0="$(now)"
"$bin/fenkbatch" submit --project="$P/lake.tp" --K=2-11 --runs-per-K=100 "${small[@]}" > "$work/submit1.txt"
echo "fenkbatch submit (write and submit 1,000 runs): $(elapsed "$t0") s   ($(head -1 "$work/submit1.txt"))"
"$bin/cluster_bench" "$P/lake.tp" 1000 900 > "$work/shell.txt" &
shell=$!
while [ ! -f "$P/lake.tp.lock" ]; do sleep 0.05; done
sleep 1
for i in 1 2 3; do
  t0="$(now)"
  "$bin/fenkbatch" status --project="$P/lake.tp" --tsv > "$work/status.tsv"
  echo "fenkbatch status (1,000 runs, the shell registering): $(elapsed "$t0") s;" \
    "$(cut -f5 "$work/status.tsv" | tail -n +2 | sort | uniq -c | tr '\n' ' ')"
  sleep 2
done
wait "$shell"
cat "$work/shell.txt"
t0="$(now)"
"$bin/fenkbatch" status --project="$P/lake.tp" > /dev/null
echo "fenkbatch status (1,000 registered runs): $(elapsed "$t0") s"

echo
echo "2. A batch of 1,000 runs finished unfollowed, registered by fenkbatch status"
"$bin/fenkbatch" submit --project="$P/lake.tp" --K=2-11 --runs-per-K=100 "${small[@]}" > "$work/submit2.txt"
t0="$(now)"
wait_done "$P/lake_BATCH_001001" 1000 900
echo "the 1,000 tasks ran in $(elapsed "$t0") s on the one-node cluster"
t0="$(now)"
"$bin/fenkbatch" status --project="$P/lake.tp" | tail -1
echo "fenkbatch status registering 1,000 finished runs: $(elapsed "$t0") s"
grep -c '\\name=' "$P/lake.tp" | sed 's/^/runs in the project file: /'

echo
echo "3. Packing: runs of one CPU each on $(nproc) CPUs"
Q="$work/pack"
make_project "$Q" 200 2000
sweeps="${PACK_SWEEPS:-10000}"
t0="$(now)"
"$bin/fenkbatch" submit --project="$Q/lake.tp" --K=3 --sweeps="$sweeps" --burn-in=100 --cpus=1 > /dev/null
wait_done "$Q/lake_BATCH_000001" 1 900
one="$(elapsed "$t0")"
echo "one run alone: $one s"
t0="$(now)"
"$bin/fenkbatch" submit --project="$Q/lake.tp" --K=3 --runs-per-K=16 --sweeps="$sweeps" --burn-in=100 --cpus=1 > /dev/null
wait_done "$Q/lake_BATCH_000002" 16 1800
sixteen="$(elapsed "$t0")"
awk -v one="$one" -v all="$sixteen" 'BEGIN {
  bound = 2.5 * one + 10
  printf "16 runs: %.2f s; bound 2.5 x %.2f + 10 = %.2f s: %s\n", all, one, bound, all <= bound ? "within" : "OVER"
}'
"$bin/fenkbatch" status --project="$Q/lake.tp" | tail -1
