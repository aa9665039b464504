#!/usr/bin/env bash
# Runs a Windows program under the project's Wine with code page 932: a
# 64-bit program under wine64 in the 64-bit prefix, a 32-bit one under the
# 32-bit Wine (emulated where the machine runs no 32-bit code) in its own.
source "$(dirname "$0")/env.sh"
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
arch=i686
if [ -f "$1" ]; then
  # The PE header's machine field: 0x8664 is x86-64.
  pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$pe" ] && [ "$(od -An -tx2 -j$((pe + 4)) -N2 "$1" | tr -d ' ')" = 8664 ] && arch=x86_64
fi
qx_wine_env "$arch"
exec "$QX_WINE" "$@"
