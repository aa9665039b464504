#!/usr/bin/env bash
# Builds bench_sound without the sanitizers and runs it; prints its figure
# lines. Usage: tools/bench_sound/run.sh [BENCH_SOUND_BINARY]
exec bash "$(dirname "$0")/../common/bench_run.sh" bench_sound "${1:-}"
