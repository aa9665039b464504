#!/usr/bin/env bash
# Runs bench_compose and prints its figure lines. Usage:
#   tools/bench_compose/run.sh [BENCH_COMPOSE_BINARY] [REPEATS]
# Without a binary, an unsanitized native build linking Debian's pixman; a
# .exe is run under Wine.
exec bash "$(dirname "$0")/../common/bench_run.sh" bench_compose "${1:-}" "${2:-60}"
