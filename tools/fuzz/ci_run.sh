#!/usr/bin/env bash
# One fuzz target in the test command: a fixed number of runs from its seeds
# (a fixed random seed, so a run is repeatable), new inputs kept out of the
# seed folder. Usage: ci_run.sh TARGET SEEDS RUNS WORK [FLOOR]
# Then the seeds alone, once each: the target counts the inputs that got
# past its reader's open (FuzzReached, printed as "QX_FUZZ_REACHED n") and
# at least FLOOR percent of the seed files (default 50, at least one) must.
# A target whose reader never gets its input (a file opened by another path
# than the one written, a library that is not bound) fails here.
set -euo pipefail
exe=$1 seeds=$2 runs=$3 work=$4 floor=${5:-50}
rm -rf "$work"; mkdir -p "$work/corpus" "$work/findings"
export LSAN_OPTIONS=suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp
"$exe" -runs="$runs" -seed=1 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" 2>&1 | tee "$work/log"
# A target that never got going (no seeds, no coverage) has not passed.
grep -q "DONE " "$work/log" || { echo "the fuzz target did not run to the end"; exit 1; }

# Without leak checks, which run an input again.
"$exe" -runs=0 -seed=1 -detect_leaks=0 -timeout=20 -rss_limit_mb=2048 "$seeds" >"$work/seeds.log" 2>&1 ||
  { cat "$work/seeds.log"; echo "the fuzz target failed on its seeds"; exit 1; }
reached=$(sed -nE 's/^QX_FUZZ_REACHED ([0-9]+)$/\1/p' "$work/seeds.log" | tail -1)
files=$(find "$seeds" -type f | wc -l)
need=$(((files * floor + 99) / 100))
[ "$need" -ge 1 ] || need=1
echo "seeds past the reader's open: ${reached:-none reported} of $files (at least $need)"
[ -n "$reached" ] || { echo "the fuzz target does not count what reaches its reader (FuzzReached)"; exit 1; }
[ "$reached" -ge "$need" ] || { echo "the seeds do not reach past the reader's open"; exit 1; }
