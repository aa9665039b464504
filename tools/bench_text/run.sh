#!/usr/bin/env bash
# Runs bench_text. Usage: tools/bench_text/run.sh [BENCH_TEXT_BINARY] [REPEATS]
# Under Wine (give $QX_BUILD/cross/bin/bench_text.exe) the glyphs come from
# GDI and the IPA fonts; the native build composes a synthetic glyph only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/../common/bench_run.sh" bench_text "${1:-}" "${2:-}"
