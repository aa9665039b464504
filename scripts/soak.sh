#!/usr/bin/env bash
# The long run of the sample game: its scene plays in auto mode, over and
# over, with the frame rate raised to 1000, for FRAMES frames (default
# 200000) on a virtual display; every EVERY frames (default 10000) the
# program records its private memory, its handle count and its longest
# frame, and at the last frame it ends itself. scripts/soak_check.py then
# judges the records (within 5 % after the warm-up, no frame over 100 ms,
# a clean end) and prints the figures. The log stays in build/soak/log.txt.
# Usage: soak.sh [FRAMES [EVERY]]   (build first: scripts/build.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
frames=${1:-200000}
every=${2:-10000}
qx_require_i386 "run the soak" || exit 2
source "$here/display.sh"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
game=$QX_BUILD/soak
bash "$here/make-demo.sh" "$game"
log=$game/log.txt
rm -f "$log"
# Inside the test run the display and wineserver are the run's own, shared
# with other tests: start (and end) them only when there are none.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  qx_display_start
  trap qx_display_stop EXIT
fi
cd "$game"
# Auto mode (no waits for clicks) at 1000 frames per second.
start=$(date +%s)
code=0
KZ_TEST_LOG="$(winepath -w "$log")" KZ_TEST_SET="1090:0=1,1090:1=1000" KZ_TEST_SOAK="$every" \
  KZ_TEST_EXIT_FRAME="$frames" \
  timeout $(( frames / 50 + 300 )) wine ./quelix.exe >/dev/null 2>&1 </dev/null || code=$?
echo "the soak ran $frames frames in $(( $(date +%s) - start )) s"
python3 "$here/soak_check.py" "$log" --frames "$frames" --warmup "$(( frames / 10 > every ? frames / 10 : every ))" \
  --exit-code "$code"
