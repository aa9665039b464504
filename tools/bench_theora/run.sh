#!/usr/bin/env bash
# Builds bench_theora without the sanitizers and runs it; prints its figure
# lines. Usage: tools/bench_theora/run.sh [BENCH_THEORA_BINARY]
exec bash "$(dirname "$0")/../common/bench_run.sh" bench_theora "${1:-}"
