#!/usr/bin/env bash
# Turns the screenshots the sample game's end-to-end tests left in the test
# results (build/twin/test-results/scene-*.bmp, made by a run of test_e2e
# under Wine; scene-emote.bmp is the E-mote character drawn through
# Direct3D) into the README's pictures, docs/scene-*.png.
# Usage: demo-shots.sh [RESULTS_FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
results=${1:-$QX_BUILD/twin/test-results}
made=0
mkdir -p "$QX_ROOT/docs"
for shot in title typing crossfade loaded emote; do
  bmp=$results/scene-$shot.bmp
  if [ ! -f "$bmp" ]; then
    echo "no $bmp: run the end-to-end tests DemoSceneE2E.* and DemoEmoteE2E.* under Wine first" >&2
    exit 1
  fi
  convert "$bmp" -strip "$QX_ROOT/docs/scene-$shot.png"
  made=$((made + 1))
done
echo "$made screenshots in $QX_ROOT/docs"
