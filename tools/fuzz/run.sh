#!/usr/bin/env bash
# Runs every fuzz target for longer: tools/fuzz/run.sh [SECONDS] (default 60),
# QX_FUZZ_JOBS targets at a time (default 4). Builds the fuzz configuration
# first. What the targets find stays in tools/fuzz/findings (ignored by git):
# corpus/NAME (grown corpus, reused by the next run), crashes/NAME
# (crash-*, leak-*, timeout-* inputs) and logs/NAME.log. Ends with one line
# per target: executions, coverage (edges, features), corpus size, findings.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/env.sh"
seconds=${1:-60}
jobs=${QX_FUZZ_JOBS:-4}
bash "$QX_ROOT/scripts/build.sh" fuzz >/dev/null || { echo "the fuzz build failed"; exit 1; }
bin=$QX_BUILD/fuzz/bin seeds=$QX_BUILD/fuzz/fuzz-seeds out=$here/findings
mkdir -p "$out/corpus" "$out/crashes" "$out/logs"
targets=()
for exe in "$bin"/fuzz_*; do targets+=("$(basename "$exe")"); done
echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"
run_one() {
  local t=$1 name=${1#fuzz_}
  mkdir -p "$out/corpus/$name" "$out/crashes/$name"
  LSAN_OPTIONS=suppressions=$here/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 "$bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$name/" "$out/corpus/$name" "$seeds/$name" \
    > "$out/logs/$name.log" 2>&1
}
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait
failed=0
printf '%-14s %12s %8s %8s %10s %s\n' target executions edges features corpus findings
for t in "${targets[@]}"; do
  name=${t#fuzz_} log=$out/logs/${t#fuzz_}.log
  execs=$(awk -F': ' '/stat::number_of_executed_units/{print $2}' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  corp=$(sed -nE 's/.* corp: ([0-9]+\/[0-9]+[a-zA-Z]*).*/\1/p' <<<"$last")
  found=$(find "$out/crashes/$name" -type f | wc -l)
  [ "$found" -gt 0 ] && failed=1
  grep -q "DONE " "$log" || failed=1
  printf '%-14s %12s %8s %8s %10s %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$found"
done
[ $failed = 0 ] && echo "no findings" || echo "findings or failed runs: see $out"
exit $failed
