#!/usr/bin/env bash
# ThreadSanitizer run of the native tests whose code shares data between
# threads: the drawing workers (and the compositor and scalers that post to
# them), the sound command ring and its releases, and the frame gate.
# Configures $QX_BUILD/tsan once, builds the three test programs and runs
# those tests; any report fails the run.
# Usage: tsan.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
dir=$QX_BUILD/tsan
[ -f "$dir/build.ninja" ] || \
  cmake -S "$QX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=OFF -DQX_TSAN=ON >/dev/null
ninja -C "$dir" -j"${QX_JOBS:-3}" test_scene test_media test_core
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
run() {
  echo "== $1 $2"
  "$dir/bin/$1" --gtest_filter="$2" --gtest_brief=1 || status=1
}
run test_scene 'DrawingWorkers.*:Scalers.Threaded*:IncrementalEqualsFull.FourWorkers*'
run test_media 'SoundRing.*:SoundRelease.*'
run test_core 'FrameGate.*'
exit $status
