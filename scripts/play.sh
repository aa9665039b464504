#!/usr/bin/env bash
# Sets up what is missing, builds, makes the sample game's folder from demo/
# and starts it under Wine: on your X display you play it with the mouse
# and the Enter key. With no X display of your own it plays itself (its
# auto mode) on a virtual one for QX_PLAY_SECONDS seconds (default 15),
# saves a screenshot of the game's window to build/demo/screenshot.png
# after QX_SHOT_SECONDS seconds (default 5) and ends; nobody can click a box
# there, so the boxes are recorded in build/demo/boxes.txt instead.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
qx_require_i386 "start the sample game" || exit 1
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
rm -f boxes.txt
# Auto mode: every wait for a click becomes a short pause; the run ends
# itself at the last frame of its time.
KZ_TEST_LOG="$(winepath -w "$game/boxes.txt" 2>/dev/null)" KZ_TEST_SET="1090:0=1" \
  KZ_TEST_EXIT_FRAME=$(( ${QX_PLAY_SECONDS:-15} * 60 )) wine ./quelix.exe >/dev/null 2>&1 </dev/null &
game_pid=$!
sleep "${QX_SHOT_SECONDS:-5}"
# The main window is the program's top-level window that is neither the
# full-screen menu bar nor an input-method window; without it, the screen.
win=$(xwininfo -root -tree | awk '/\("quelix\.exe"/ && !/kzMncl/ && !/Default IME/ {print $1; exit}' || true)
if [ -n "$win" ] && import -window "$win" screenshot.png 2>/dev/null; then
  echo "screenshot of the game's window: $game/screenshot.png"
else
  xwd -root -silent | convert xwd:- screenshot.png 2>/dev/null && echo "screenshot: $game/screenshot.png"
fi
for _ in $(seq $(( ${QX_PLAY_SECONDS:-15} + 20 ))); do kill -0 $game_pid 2>/dev/null || break; sleep 1; done
if kill -0 $game_pid 2>/dev/null; then wineserver -k >/dev/null 2>&1 || true; fi
code=0; wait $game_pid 2>/dev/null || code=$?
echo "the sample game ended with exit code $code"
# The log also holds the test records of every frame; only the boxes matter here.
boxes=$(grep -aE '^(dialog|msgbox)'$'\t' boxes.txt 2>/dev/null | iconv -f CP932 -t UTF-8 || true)
if [ -n "$boxes" ]; then echo "boxes it showed (kind, caption, text, code):"; echo "$boxes"; fi
