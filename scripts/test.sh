#!/usr/bin/env bash
# Sets up what is missing, builds both configurations and runs every test:
# the native sanitizer tests, each fuzz target for a short fixed run, then
# the cross-built tests and the end-to-end tests under Wine on a virtual
# display. Ends with "N passed, N failed"
# (", M skipped" when some were not run). On a machine that cannot run
# 32-bit programs (the setup's probe) the cross-built tests are built but
# not run: each counts as skipped, and one line says why.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/setup.sh" || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
source "$here/env.sh"
source "$here/display.sh"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
if ! bash "$here/build.sh"; then
  echo "build failed"; echo "0 passed, 1 failed"; exit 1
fi
jobs=$(nproc)
rm -rf "$QX_BUILD"/native/test-results/* "$QX_BUILD"/cross/test-results/* "$QX_BUILD"/fuzz/ctest-junit.xml
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$QX_BUILD/native" -j "$jobs" --output-on-failure \
        --output-junit "$QX_BUILD/native/ctest-junit.xml"
# Each fuzz target for a fixed number of runs from its seeds (one test each);
# libFuzzer's output goes to a log, of which the results and findings show.
fuzzlog=$QX_BUILD/fuzz/ctest.log
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$QX_BUILD/fuzz" -j "$jobs" --output-on-failure \
        --output-junit "$QX_BUILD/fuzz/ctest-junit.xml" > "$fuzzlog" 2>&1
grep -E "^ *[0-9]+/[0-9]+ Test|^==[0-9]+==ERROR|SUMMARY:|Test failed|artifact_prefix|did not run" "$fuzzlog"
probe=$(qx_i386_probe)
if [ "$probe" != yes ]; then
  exec python3 "$here/summarize.py" "$QX_BUILD/native" "$QX_BUILD/fuzz" \
    --skip "$QX_BUILD/cross" "this machine cannot run 32-bit programs, which Wine needs: ${probe#no: }"
fi
qx_display_start
trap qx_display_stop EXIT
ctest --test-dir "$QX_BUILD/cross" -j "$jobs" --output-on-failure \
      --output-junit "$QX_BUILD/cross/ctest-junit.xml"
qx_display_stop
trap - EXIT
python3 "$here/summarize.py" "$QX_BUILD/native" "$QX_BUILD/fuzz" "$QX_BUILD/cross"
