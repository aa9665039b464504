#!/usr/bin/env bash
# Runs one benchmark program with one argument. Usage:
#   tools/common/bench_run.sh TARGET [BINARY] [ARGUMENT]
# BINARY defaults to an unsanitized native build of TARGET in
# $QX_BUILD/native-bench (configured here with -DQX_SANITIZE=OFF); a .exe is
# run under the Wine of its architecture, with Wine's own chatter filtered out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=$1 bin=${2:-} arg=${3:-}
if [ -z "$bin" ]; then
  build=${QX_BUILD:-$root/build}/native-bench
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_SANITIZE=OFF >/dev/null
  ninja -C "$build" "$target" >/dev/null || { ninja -C "$build" "$target"; exit 1; }
  bin=$build/bin/$target
fi
args=()
[ -n "$arg" ] && args=("$arg")
if [[ "$bin" == *.exe ]]; then
  out=$(mktemp)
  timeout 600 "$root/scripts/wine-run.sh" "$bin" "${args[@]}" >"$out" 2>&1 || true
  tr -d '\r' <"$out" | grep -v -E '^[0-9a-f]{4}:(fixme|err|warn)'
  rm -f "$out"
else
  "$bin" "${args[@]}"
fi
