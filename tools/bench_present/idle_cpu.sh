#!/usr/bin/env bash
# The cost of a scene where nothing changes: the real program under Wine on
# a virtual display shows a static 1280x720 picture at 60 frames per second
# for SECONDS (default 20) after its start, and its own CPU time over them
# is printed as "figure idle_cpu_percent P" (percent of one core), with its
# split: "figure idle_split_frame_thread_percent" and
# "idle_split_other_threads_percent" (CPU time of the thread that runs the
# frames and of all the others), then "idle_split_<phase>_percent" for the
# frames' phases (pump, input, scripts, dirty, drawing, pacing without its
# sleep, present; clock time, which on a busy machine also counts
# the waits for a processor). Runs the
# end-to-end case that measures it, from the 64-bit twin (CONFIG twin, the
# default) or the shipped 32-bit build (cross). Usage:
#   tools/bench_present/idle_cpu.sh [SECONDS [CONFIG]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/env.sh"
source "$root/scripts/display.sh"
config=${2:-twin}
bash "$root/scripts/build.sh" "$config" >/dev/null
qx_display_start
qx_wine_start "$(qx_arch "$config")"
trap qx_display_stop EXIT
export QX_SOURCE_DIR=$root QX_BINARY_DIR=$QX_BUILD/$config QX_IDLE_SECONDS=${1:-20}
out=$(mktemp)
timeout 600 "$QX_WINE" "$QX_BUILD/$config/bin/test_e2e.exe" --gtest_filter=ScenePresent.AStaticSceneCostsNextToNothing \
  >"$out" 2>&1 || true
tr -d '\r' <"$out" | grep -E '^figure|FAILED|Failure' || true
rm -f "$out"
