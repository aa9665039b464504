#!/usr/bin/env bash
# Runs bench_vm and the same integer loop in Lua 5.4 (lua5.4 from Debian)
# and prints both. Usage:
#   tools/bench_vm/run.sh [BENCH_VM_BINARY] [ITERATIONS]
# BENCH_VM_BINARY defaults to an unsanitized native build in
# $QX_BUILD/native-bench (configured here with -DQX_SANITIZE=OFF); a .exe is
# run under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
n=${2:-10000000}
bash "$here/../common/bench_run.sh" bench_vm "${1:-}" "$n"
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
