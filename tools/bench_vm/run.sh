#!/usr/bin/env bash
# Runs bench_vm and the same integer loop in Lua 5.4 (lua5.4 from Debian)
# and prints both. Usage:
#   tools/bench_vm/run.sh [BENCH_VM_BINARY] [ITERATIONS]
# BENCH_VM_BINARY defaults to an unsanitized native build in
# $QX_BUILD/native-bench (configured here with -DQX_SANITIZE=OFF); a .exe is
# run under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
n=${2:-10000000}
bin=${1:-}
if [ -z "$bin" ]; then
  build=${QX_BUILD:-$root/build}/native-bench
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_SANITIZE=OFF >/dev/null
  ninja -C "$build" bench_vm >/dev/null
  bin=$build/bin/bench_vm
fi
if [[ "$bin" == *.exe ]]; then
  out=$(mktemp)
  timeout 600 wine "$bin" "$n" >"$out" 2>&1 || true
  tr -d '\r' <"$out" | grep -v -E '^[0-9a-f]{4}:(fixme|err|warn)'
  rm -f "$out"
else
  "$bin" "$n"
fi
if command -v lua5.4 >/dev/null; then
  lua5.4 -e "
local n = $n
local a, b, x = 3, 4, 0
local t = os.clock()
for i = 1, n do x = a + b * 2 end
local s = os.clock() - t
print(string.format('lua5.4 locals   x = a + b*2    %8.3f s  %12.0f iterations/s', s, n / s))
A, B, X = 3, 4, 0
t = os.clock()
for i = 1, n do X = A + B * 2 end
s = os.clock() - t
print(string.format('lua5.4 globals  X = A + B*2    %8.3f s  %12.0f iterations/s', s, n / s))"
fi
