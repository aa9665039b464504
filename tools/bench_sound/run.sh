#!/usr/bin/env bash
# Builds bench_sound without the sanitizers ($QX_BUILD/native-bench,
# -DQX_SANITIZE=OFF) and runs it; prints its figure lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QX_BUILD:-$root/build}/native-bench
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_SANITIZE=OFF >/dev/null
ninja -C "$build" bench_sound >/dev/null
"$build/bin/bench_sound"
