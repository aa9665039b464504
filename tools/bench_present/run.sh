#!/usr/bin/env bash
# Runs bench_present and prints its figure lines. Usage:
#   tools/bench_present/run.sh [BENCH_PRESENT_BINARY] [RUNS]
# Without a binary, an unsanitized native build; a .exe is run under Wine.
exec bash "$(dirname "$0")/../common/bench_run.sh" bench_present "${1:-}" "${2:-20}"
