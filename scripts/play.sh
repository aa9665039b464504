#!/usr/bin/env bash
# Sets up what is missing, builds, makes the sample game's folder from demo/
# and starts it under Wine. With no X display of your own it runs on a
# virtual one for QX_PLAY_SECONDS seconds (default 15), saves a screenshot
# to build/demo/screenshot.png and ends the game.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
source "$here/display.sh"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
bash "$here/build.sh"
game=$QX_BUILD/demo
bash "$here/make-demo.sh" "$game"
cd "$game"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  wineserver -p >/dev/null 2>&1 || true
  echo "starting the sample game on $DISPLAY"
  exec wine ./quelix.exe
fi
qx_display_start
trap qx_display_stop EXIT
echo "no display of yours: the sample game runs on the virtual display $DISPLAY"
wine ./quelix.exe >/dev/null 2>&1 </dev/null &
game_pid=$!
sleep 5
xwd -root -silent | convert xwd:- screenshot.png 2>/dev/null && echo "screenshot: $game/screenshot.png"
for _ in $(seq "${QX_PLAY_SECONDS:-15}"); do kill -0 $game_pid 2>/dev/null || break; sleep 1; done
if kill -0 $game_pid 2>/dev/null; then wineserver -k >/dev/null 2>&1 || true; fi
wait $game_pid 2>/dev/null && echo "the sample game ended with exit code 0" || echo "the sample game ended with exit code $?"
