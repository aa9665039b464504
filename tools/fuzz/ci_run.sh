#!/usr/bin/env bash
# One fuzz target in the test command: a fixed number of runs from its seeds
# (a fixed random seed, so a run is repeatable), new inputs kept out of the
# seed folder. Usage: ci_run.sh TARGET SEEDS RUNS WORK
set -euo pipefail
exe=$1 seeds=$2 runs=$3 work=$4
rm -rf "$work"; mkdir -p "$work/corpus" "$work/findings"
export LSAN_OPTIONS=suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp
"$exe" -runs="$runs" -seed=1 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" 2>&1 | tee "$work/log"
# A target that never got going (no seeds, no coverage) has not passed.
grep -q "DONE " "$work/log" || { echo "the fuzz target did not run to the end"; exit 1; }
