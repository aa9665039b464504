#!/usr/bin/env bash
# Makes the sample game's folder: the program, its support DLLs and data.qpf,
# one pack holding the compiled scripts of demo/game.qxa and the pictures
# and sounds our own tools make (qxdemoart), and beside them the opening
# movie qxdemoart makes too (movie/opening.ogv: the engine opens a Theora
# movie as a file of its own). Usage: make-demo.sh FOLDER [CONFIG]
# [cpu] (the Windows build the program comes from: cross, the default, or
# twin; "cpu" leaves the E-mote libraries out, so the game draws on the CPU).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
game=$1
config=${2:-cross}
drawing=${3:-gpu}
rm -rf "$game"; mkdir -p "$game"
cp "$QX_BUILD/$config"/bin/quelix.exe "$QX_BUILD/$config"/bin/*.dll "$game"/
# The E-mote libraries: with them the character draws through Direct3D.
if [ "$drawing" != cpu ] && [ -d "$QX_BUILD/$config/bin/emote" ]; then
  cp "$QX_BUILD/$config"/bin/emote/*.dll "$game"/
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$QX_BUILD"/native/bin/qxasm "$QX_ROOT"/demo/game.qxa -o "$work" >/dev/null
"$QX_BUILD"/native/bin/qxdemoart "$work"
# The list qxdemoart wrote names its files with their types (the QCG
# character travels under a picture name); the compiled files join it.
for f in "$work"/kzbin/*.qbn; do
  printf '%s\tkzbin\\%s\tstored\n' "$f" "$(basename "$f")" >> "$work/files.lst"
done
"$QX_BUILD"/native/bin/qxpack build "$game"/data.qpf --list "$work/files.lst" >/dev/null
# What the game reads from beside the program rather than from the pack.
cp -R "$work/loose/." "$game"/
