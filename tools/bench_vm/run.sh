#!/usr/bin/env bash
# Runs bench_vm, which natively also times the same integer loop in Lua 5.4
# with locals (lua5.4 from Debian) and prints "figure vm_vs_lua_locals"
# (Lua's time / ours, each the best of five runs on the CPU clock). Under
# Wine the program cannot start lua5.4: the figure is worked out here from
# its time and a native Lua run. Usage:
#   tools/bench_vm/run.sh [BENCH_VM_BINARY] [ITERATIONS]
# BENCH_VM_BINARY defaults to an unsanitized native build in
# $QX_BUILD/native-bench (configured here with -DQX_SANITIZE=OFF); a .exe is
# run under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
n=${2:-10000000}
out=$(bash "$here/../common/bench_run.sh" bench_vm "${1:-}" "$n")
printf '%s\n' "$out"
if ! grep -q '^figure vm_vs_lua_locals' <<<"$out" && command -v lua5.4 >/dev/null; then
  ours=$(awk '/^info vm_integer_ns_per_iteration/ {print $3}' <<<"$out")
  lua=$(lua5.4 -e "
local n, best = $n, 1e300
for r = 1, 5 do
  local a, b, x = 3, 4, 0
  local t = os.clock()
  for i = 1, n do x = a + b * 2 end
  local s = os.clock() - t
  if s < best then best = s end
end
print(string.format('%.3f', best * 1e9 / n))")
  echo "info lua_locals_ns_per_iteration $lua"
  [ -n "$ours" ] && awk -v l="$lua" -v o="$ours" 'BEGIN { printf "figure vm_vs_lua_locals %.3f\n", l / o }'
fi
if command -v lua5.4 >/dev/null; then
  lua5.4 -e "
local n, best = $n, 1e300
A, B, X = 3, 4, 0
for r = 1, 5 do
  local t = os.clock()
  for i = 1, n do X = A + B * 2 end
  local s = os.clock() - t
  if s < best then best = s end
end
print(string.format('info lua_globals_ns_per_iteration %.3f', best * 1e9 / n))"
fi
