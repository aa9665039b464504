#!/usr/bin/env bash
# Runs bench_present natively (an unsanitized build in $QX_BUILD/native-bench)
# and, when the cross build has it, under Wine. Usage:
#   tools/bench_present/run.sh [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-20}
build=${QX_BUILD:-$root/build}/native-bench
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_SANITIZE=OFF >/dev/null
ninja -C "$build" bench_present >/dev/null
echo "native:"
"$build/bin/bench_present" "$runs"
exe=${QX_BUILD:-$root/build}/cross/bin/bench_present.exe
if [ -f "$exe" ]; then
  echo "wine:"
  source "$root/scripts/env.sh"
  timeout 600 wine "$exe" "$runs" 2>&1 | tr -d '\r' | grep -v -E '^[0-9a-f]{4}:(fixme|err|warn)'
fi
