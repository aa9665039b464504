#!/usr/bin/env bash
# Runs bench_cg and prints its figure lines. Usage:
#   tools/bench_cg/run.sh [BENCH_CG_BINARY] [ROUNDS]
# Without a binary, an unsanitized native build. Pillow (python3-pil) is
# timed by the program itself through Debian's python3.
exec bash "$(dirname "$0")/../common/bench_run.sh" bench_cg "${1:-}" "${2:-7}"
