#!/usr/bin/env bash
# The long run of the sample game: its scene plays in auto mode, over and
# over, with the frame rate raised to 1000, for FRAMES frames (default
# 200000) on a virtual display, in the program of CONFIG (default twin, the
# 64-bit build that runs at full speed here; cross is the shipped one); every EVERY frames (default 10000) the
# program records its private memory, its handle count and its longest
# frame (which one, and its last script line), at the end of every round
# (v1091[5], the rounds played) its memory and handles again, and at the
# last frame it ends itself. scripts/soak_check.py then judges the records (no growth from the
# second quarter of the rounds to the last beyond 1 %, no frame of play over
# 100 ms and the first, which starts the game, within 1000 ms, a clean end;
# a frame that Wine's server held while it wrote its registry, or that the
# host held while it took the machine's processors, judged apart)
# and prints the figures. The log stays in build/soak/log.txt.
# Usage: soak.sh [FRAMES [EVERY [CONFIG]]]   (build first: scripts/build.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
frames=${1:-200000}
every=${2:-10000}
config=${3:-twin}
if [ "$(qx_arch "$config")" = i686 ] && [ "$(qx_i386_probe)" != yes ]; then
  # Emulated frames take hundreds of milliseconds: nothing here to judge.
  echo "skipped: the soak judges frame times, and this machine runs the 32-bit program only under emulation"
  exit 77
fi
source "$here/display.sh"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
game=$QX_BUILD/soak
# On the CPU: under Wine, Direct3D is Mesa's software rasteriser, whose
# first frame with the character compiles its shaders (over 300 ms) and
# whose read-back of every frame measures the rasteriser, not the engine.
bash "$here/make-demo.sh" "$game" "$config" cpu
log=$game/log.txt
rm -f "$log"
# The saves go to memory where the machine has it: the soak judges the
# engine's frames, and a save's flush to disk waits on whatever else the
# machine writes meanwhile (a build beside a run held frames for 100-480 ms).
saves=""
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  saves=$(mktemp -d -p /dev/shm quelix-soak-saves.XXXXXX)
  ln -s "$saves" "$game/save"
fi
own_display=""
cleanup() {
  for w in ${watcher:-} ${machine_watcher:-}; do kill -TERM "$w" 2>/dev/null || true; done
  if [ -n "$saves" ]; then rm -rf "$saves"; fi
  if [ -n "$own_display" ]; then qx_display_stop; fi
}
trap cleanup EXIT
# Inside the test run the display and wineserver are the run's own, shared
# with other tests: start (and end) them only when there are none.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  own_display=1
  qx_display_start
  qx_wine_start "$(qx_arch "$config")"
else
  qx_wine_env "$(qx_arch "$config")"
fi
cd "$game"
# Wine's server writing its registry holds every frame running then (see
# registry_saves.py): the saves are watched so that the judge can take
# those frames apart.
pauses=$game/registry-saves.txt
python3 "$here/registry_saves.py" "$WINEPREFIX" "$pauses" &
watcher=$!
# So does a virtual machine's host taking every processor away for a while
# (see machine_pauses.py).
machine_pauses=$game/machine-pauses.txt
python3 "$here/machine_pauses.py" "$machine_pauses" &
machine_watcher=$!
# Auto mode (no waits for clicks) at 1000 frames per second.
start=$(date +%s)
code=0
KZ_TEST_LOG="$(qx_winpath "$log")" KZ_TEST_SET="1090:0=1,1090:1=1000" KZ_TEST_SOAK="$every" \
  KZ_TEST_SOAK_ROUND=1091:5 \
  KZ_TEST_EXIT_FRAME="$frames" \
  timeout $(( frames / 50 + 300 )) "$QX_WINE" ./quelix.exe >/dev/null 2>&1 </dev/null || code=$?
echo "the soak ran $frames frames in $(( $(date +%s) - start )) s"
kill -TERM "$watcher" "$machine_watcher" 2>/dev/null || true
wait "$watcher" "$machine_watcher" 2>/dev/null || true
python3 "$here/soak_check.py" "$log" --frames "$frames" --exit-code "$code" \
  --platform-pauses "$pauses" --platform-pauses "$machine_pauses"
