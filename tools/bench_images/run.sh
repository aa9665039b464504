#!/usr/bin/env bash
# Runs bench_images. Usage:
#   tools/bench_images/run.sh [BENCH_IMAGES_BINARY] [ROUNDS]
# Without a binary, an unsanitized native build; a .exe is run under Wine
# (beside its KZPNG.DLL).
exec bash "$(dirname "$0")/../common/bench_run.sh" bench_images "${1:-}" "${2:-15}"
