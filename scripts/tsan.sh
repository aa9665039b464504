#!/usr/bin/env bash
# ThreadSanitizer run of the native tests whose code shares data between
# threads: the drawing workers (and the compositor and scalers that post to
# them), the sound command ring and its releases, the native sound thread
# driven through the ring and through the script machine's sound commands,
# the memory groups the sound thread loads from, and the frame gate. (The
# frame thread is the Windows program's own; it does not build here.)
# Configures $QX_BUILD/tsan once, builds only the four test programs and
# runs those tests; any report fails the run. Leaves its results where
# summarize.py counts them: one case a program in tsan/ctest-junit.xml,
# the program's own cases in tsan/test-results/.
# Usage: tsan.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
dir=$QX_BUILD/tsan
[ -f "$dir/build.ninja" ] || \
  cmake -S "$QX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_SANITIZE=OFF -DQX_TSAN=ON >/dev/null
ninja -C "$dir" -j"${QX_JOBS:-3}" test_scene test_media test_core test_files
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
results=$dir/test-results
rm -rf "$results" "$dir/ctest-junit.xml"
mkdir -p "$results"
status=0
cases=""
run() {
  local name=tsan_$1 rc=0
  echo "== $1 $2"
  "$dir/bin/$1" --gtest_filter="$2" --gtest_brief=1 --gtest_output="xml:$results/$name.xml" || rc=$?
  if [ "$rc" -eq 0 ]; then
    cases+="<testcase name=\"$name\" status=\"run\"/>"
  else
    status=1
    cases+="<testcase name=\"$name\" status=\"fail\"><failure message=\"exit $rc\"/></testcase>"
  fi
}
run test_scene 'DrawingWorkers.*:Scalers.Threaded*:IncrementalEqualsFull.FourWorkers*'
run test_media 'SoundRing.*:SoundRelease.*:SoundStandIn.*'
run test_files 'LocatorTest.MemoryGroupsAreSafeAcrossThreads'
run test_core 'FrameGate.*'
echo "<testsuite name=\"tsan\">$cases</testsuite>" > "$dir/ctest-junit.xml"
exit $status
