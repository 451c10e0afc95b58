#!/bin/bash
# Runs every harness (or those named) for SECONDS each, JOBS at a time, on the
# corpus in build-fuzzers/corpus (made by make_seeds.sh). Findings go to
# build-fuzzers/artifacts/<harness>/, logs to build-fuzzers/logs/.
# Usage: fuzz/run.sh [SECONDS] [harness ...]   (environment: JOBS, default 4)
set -e
here=$(cd "$(dirname "$0")" && pwd)
b=$here/../build-fuzzers
secs=${1:-180}
shift || true
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(loaddata loadcf loadbeta qualinfo newdata predict_cli training runoptions loadvoronoi getvoronoi)
mkdir -p "$b/logs"
running=0
for n in "${names[@]}"; do
  mkdir -p "$b/corpus/fuzz_$n" "$b/artifacts/fuzz_$n"
  "$b/bin/fuzz_$n" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$b/artifacts/fuzz_$n/" "$b/corpus/fuzz_$n" > "$b/logs/fuzz_$n.log" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "${JOBS:-4}" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true
for n in "${names[@]}"; do
  echo "fuzz_$n: $(grep -c '^==.*ERROR\|^SUMMARY\|deadly signal\|Timeout\|out-of-memory' "$b/logs/fuzz_$n.log" || true) findings, $(ls "$b/artifacts/fuzz_$n" | wc -l) artefacts"
done
