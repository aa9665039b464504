#!/usr/bin/env bash
# Makes the sample game's folder: the program, its support DLLs and the
# game data built from demo/ and its pictures and sounds by our own tools. Usage: make-demo.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
game=$1
rm -rf "$game"; mkdir -p "$game"
cp "$QX_BUILD"/cross/bin/quelix.exe "$QX_BUILD"/cross/bin/*.dll "$game"/
"$QX_BUILD"/native/bin/qxasm "$QX_ROOT"/demo/game.qxa --pack "$game"/data.qpf >/dev/null
# Its pictures, music and sound effect, made by our own code.
"$QX_BUILD"/native/bin/qxdemoart "$game"
"$QX_BUILD"/native/bin/qxsoundfix demo "$game"
