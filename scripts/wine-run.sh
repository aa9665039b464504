#!/usr/bin/env bash
# Runs a Windows program under the project's Wine prefix with code page 932.
source "$(dirname "$0")/env.sh"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
exec wine "$@"
