#!/usr/bin/env bash
# Sets up what is missing, builds, makes the sample game's folder from demo/
# and starts it under Wine: the shipped 32-bit program where this machine
# runs 32-bit code, otherwise its 64-bit twin (one line says so). On your X
# display you play it with the mouse and the Enter key. With no X display
# of your own it plays itself (its auto mode) on a virtual one for
# QX_PLAY_SECONDS seconds (default 15), saves a screenshot of the game's
# window to build/demo/screenshot.png after QX_SHOT_SECONDS seconds
# (default 5) and ends; nobody can click a box there, so the boxes are
# recorded in build/demo/boxes.txt instead. Any failure exits non-zero.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh"
source "$here/env.sh"
source "$here/display.sh"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
config=cross
probe=$(qx_i386_probe)
if [ "$probe" != yes ]; then
  config=twin
  echo "this machine runs no 32-bit programs (${probe#no: }): playing the 64-bit build of the same sources"
fi
bash "$here/build.sh" native "$config"
game=$QX_BUILD/demo
bash "$here/make-demo.sh" "$game" "$config"
cd "$game"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  qx_wine_start "$(qx_arch "$config")"
  echo "starting the sample game on $DISPLAY"
  exec "$QX_WINE" ./quelix.exe
fi
qx_display_start
qx_wine_start "$(qx_arch "$config")"
trap qx_display_stop EXIT
echo "no display of yours: the sample game runs on the virtual display $DISPLAY"
rm -f boxes.txt screenshot.png
# Auto mode: every wait for a click becomes a short pause; the run ends
# itself at the last frame of its time.
KZ_TEST_LOG="$(qx_winpath "$game/boxes.txt")" KZ_TEST_SET="1090:0=1" \
  KZ_TEST_EXIT_FRAME=$(( ${QX_PLAY_SECONDS:-15} * 60 )) "$QX_WINE" ./quelix.exe >/dev/null 2>&1 </dev/null &
game_pid=$!
sleep "${QX_SHOT_SECONDS:-5}"
# The main window is the program's top-level window that is neither the
# full-screen menu bar nor an input-method window; without it, the screen.
win=$(xwininfo -root -tree | awk '/\("quelix\.exe"/ && !/kzMncl/ && !/Default IME/ {print $1; exit}' || true)
if [ -n "$win" ] && import -window "$win" screenshot.png 2>/dev/null; then
  echo "screenshot of the game's window: $game/screenshot.png"
elif xwd -root -silent | convert xwd:- screenshot.png 2>/dev/null; then
  echo "no game window found; screenshot of the screen: $game/screenshot.png"
else
  echo "no screenshot could be taken"
fi
for _ in $(seq $(( ${QX_PLAY_SECONDS:-15} + 20 ))); do kill -0 $game_pid 2>/dev/null || break; sleep 1; done
if kill -0 $game_pid 2>/dev/null; then
  echo "the sample game did not end by itself"
  wineserver -k >/dev/null 2>&1 || true
fi
code=0; wait $game_pid 2>/dev/null || code=$?
echo "the sample game ended with exit code $code"
# The log also holds the test records of every frame; only the boxes matter here.
boxes=$(grep -aE '^(dialog|msgbox)'$'\t' boxes.txt 2>/dev/null | iconv -f CP932 -t UTF-8 || true)
if [ -n "$boxes" ]; then echo "boxes it showed (kind, caption, text, code):"; echo "$boxes"; fi
[ "$code" = 0 ] && [ -n "$win" ] || exit 1
