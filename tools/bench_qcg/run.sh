#!/usr/bin/env bash
# Runs bench_qcg. Usage:
#   tools/bench_qcg/run.sh [BENCH_QCG_BINARY] [ROUNDS]
# Without a binary, an unsanitized native build; a .exe is run under Wine.
exec bash "$(dirname "$0")/../common/bench_run.sh" bench_qcg "${1:-}" "${2:-9}"
