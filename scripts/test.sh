#!/usr/bin/env bash
# Sets up what is missing, builds every configuration and runs every test:
# the native sanitizer tests, the threaded ones again under ThreadSanitizer
# (scripts/tsan.sh, its own build of only those programs), each fuzz target
# for a short fixed run, the Windows tests of the 64-bit twin under wine64,
# then those of the shipped 32-bit program under 32-bit Wine (through the
# emulator where this machine runs no 32-bit code: tests that judge time
# skip themselves there, saying why). Ends with "N passed, N failed"
# (", M skipped" when some were not run).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh" || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
source "$here/env.sh"
source "$here/display.sh"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
# Each lane's start with the wall time so far and the processor time all
# its commands took (what a machine with fewer cores pays for).
lane() {
  local cpu
  # The waited-for children's user and system ticks of this shell.
  cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ print int(($16 + $17) / hz) }' /proc/$$/stat)
  printf '[test %5ss, %6ss of processor] %s\n' "$SECONDS" "$cpu" "$*"
}
for config in native twin cross fuzz; do
  lane "building $config"
  if ! bash "$here/build.sh" "$config"; then
    echo "build failed"; echo "0 passed, 1 failed"; exit 1
  fi
done
jobs=$(nproc)
for b in native fuzz twin cross; do
  rm -rf "$QX_BUILD/$b"/test-results/* "$QX_BUILD/$b/ctest-junit.xml"
done
lane "native tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$QX_BUILD/native" -j "$jobs" --output-on-failure \
        --output-junit "$QX_BUILD/native/ctest-junit.xml"
lane "ThreadSanitizer tests"
bash "$here/tsan.sh"
# Each fuzz target for a fixed number of runs from its seeds (one test each);
# libFuzzer's output goes to a log, of which the results and findings show.
lane "fuzz targets"
fuzzlog=$QX_BUILD/fuzz/ctest.log
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$QX_BUILD/fuzz" -j "$jobs" --output-on-failure \
        --output-junit "$QX_BUILD/fuzz/ctest-junit.xml" > "$fuzzlog" 2>&1
grep -E "^ *[0-9]+/[0-9]+ Test|^==[0-9]+==ERROR|SUMMARY:|Test failed|artifact_prefix|did not run" "$fuzzlog"

qx_display_start
trap 'qx_display_stop; bash "$here/emulate-i386.sh" off' EXIT
lane "Windows tests of the 64-bit twin under wine64"
qx_wine_start x86_64
ctest --test-dir "$QX_BUILD/twin" -j "$jobs" --output-on-failure \
      --output-junit "$QX_BUILD/twin/ctest-junit.xml"
qx_wine_stop

probe=$(qx_i386_probe)
if [ "$probe" = yes ]; then
  lane "Windows tests of the 32-bit program under Wine"
elif bash "$here/emulate-i386.sh" on; then
  lane "Windows tests of the 32-bit program under emulated Wine (this machine: ${probe#no: })"
  export QX_EMULATED=1
else
  qx_display_stop
  exec python3 "$here/summarize.py" "$QX_BUILD/native" "$QX_BUILD/tsan" "$QX_BUILD/fuzz" "$QX_BUILD/twin" \
    --skip "$QX_BUILD/cross" "this machine cannot run 32-bit programs, and the emulator is missing: ${probe#no: }"
fi
qx_wine_start i686
ctest --test-dir "$QX_BUILD/cross" -j "$jobs" --output-on-failure \
      --output-junit "$QX_BUILD/cross/ctest-junit.xml"
qx_display_stop
bash "$here/emulate-i386.sh" off
trap - EXIT
lane "summing up"
python3 "$here/summarize.py" "$QX_BUILD/native" "$QX_BUILD/tsan" "$QX_BUILD/fuzz" "$QX_BUILD/twin" "$QX_BUILD/cross"
