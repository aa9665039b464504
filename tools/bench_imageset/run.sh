#!/usr/bin/env bash
# Runs bench_imageset. Usage:
#   tools/bench_imageset/run.sh [BENCH_IMAGESET_BINARY] [ROUNDS]
# Without a binary, an unsanitized native build; a .exe is run under Wine.
exec bash "$(dirname "$0")/../common/bench_run.sh" bench_imageset "${1:-}" "${2:-5}"
