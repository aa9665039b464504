#!/usr/bin/env bash
# Runs bench_images. Usage:
#   tools/bench_images/run.sh [BENCH_IMAGES_BINARY] [ROUNDS]
# BENCH_IMAGES_BINARY defaults to an unsanitized native build in
# $QX_BUILD/native-bench (configured here with -DQX_SANITIZE=OFF); a .exe is
# run under Wine (beside its KZPNG.DLL).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
rounds=${2:-15}
bin=${1:-}
if [ -z "$bin" ]; then
  build=${QX_BUILD:-$root/build}/native-bench
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_SANITIZE=OFF >/dev/null
  ninja -C "$build" bench_images >/dev/null
  bin=$build/bin/bench_images
fi
if [[ "$bin" == *.exe ]]; then
  out=$(mktemp)
  timeout 600 wine "$bin" "$rounds" >"$out" 2>&1 || true
  tr -d '\r' <"$out" | grep -v -E '^[0-9a-f]{4}:(fixme|err|warn)'
  rm -f "$out"
else
  "$bin" "$rounds"
fi
