#!/usr/bin/env bash
# Runs bench_compose and prints its figure lines. Usage:
#   tools/bench_compose/run.sh [BENCH_COMPOSE_BINARY] [REPEATS]
# BENCH_COMPOSE_BINARY defaults to an unsanitized native build in
# $QX_BUILD/native-bench (configured here with -DQX_SANITIZE=OFF, linking
# Debian's pixman); a .exe is run under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-}
repeats=${2:-60}
if [ -z "$bin" ]; then
  build=${QX_BUILD:-$root/build}/native-bench
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_SANITIZE=OFF >/dev/null
  ninja -C "$build" bench_compose >/dev/null || { ninja -C "$build" bench_compose; exit 1; }
  bin=$build/bin/bench_compose
fi
if [[ "$bin" == *.exe ]]; then
  out=$(mktemp)
  timeout 600 wine "$bin" "$repeats" >"$out" 2>&1 || true
  tr -d '\r' <"$out" | grep -v -E '^[0-9a-f]{4}:(fixme|err|warn)'
  rm -f "$out"
else
  "$bin" "$repeats"
fi
