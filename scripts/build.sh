#!/usr/bin/env bash
# Configures and builds both configurations: build/cross (the program, DLLs,
# tools and tests for Windows) and build/native (sanitizer build of the
# portable modules, their tests and the fixture tools), and beside them
# build/fuzz (clang, the fuzz targets of tools/fuzz and their seeds).
# Usage: build.sh [all|native|cross|fuzz]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
export DEPS_PREFIX=$QX_DEPS
export PKG_CONFIG_LIBDIR=$QX_DEPS/lib/pkgconfig:/usr/i686-w64-mingw32/lib/pkgconfig
unset PKG_CONFIG_PATH
what=${1:-all}

if [ "$what" = all ] || [ "$what" = native ]; then
  [ -f "$QX_BUILD/native/build.ninja" ] || \
    cmake -S "$QX_ROOT" -B "$QX_BUILD/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$QX_BUILD/native"
fi
if [ "$what" = all ] || [ "$what" = cross ]; then
  [ -f "$QX_BUILD/cross/build.ninja" ] || \
    cmake -S "$QX_ROOT" -B "$QX_BUILD/cross" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$QX_ROOT/cmake/toolchain-i686-mingw.cmake" >/dev/null
  ninja -C "$QX_BUILD/cross"
fi
if [ "$what" = all ] || [ "$what" = fuzz ]; then
  [ -f "$QX_BUILD/fuzz/build.ninja" ] || \
    CC=clang-14 CXX=clang++-14 cmake -S "$QX_ROOT" -B "$QX_BUILD/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQX_FUZZ=ON >/dev/null
  ninja -C "$QX_BUILD/fuzz"
fi
