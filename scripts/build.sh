#!/usr/bin/env bash
# Configures and builds the configurations: build/cross (the shipped i686
# program, DLLs, tools and tests for Windows), build/twin (the same for
# x86_64, the 64-bit twin the Windows tests run in under wine64),
# build/native (sanitizer build of the portable modules, their tests and the
# fixture tools) and build/fuzz (clang, the fuzz targets of tools/fuzz).
# Usage: build.sh [all|native|cross|twin|fuzz]...
# QX_JOBS, when set, is the number of compiles ninja runs at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
[ $# -gt 0 ] || set -- all

windows() {  # windows CONFIG: the cross build of one architecture
  local arch deps
  arch=$(qx_arch "$1"); deps=$(qx_deps "$arch")
  [ -f "$QX_BUILD/$1/build.ninja" ] || \
    DEPS_PREFIX=$deps PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig:/usr/$arch-w64-mingw32/lib/pkgconfig \
    cmake -S "$QX_ROOT" -B "$QX_BUILD/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$QX_ROOT/cmake/toolchain-$arch-mingw.cmake" "${launch[@]}" >/dev/null
  ninja -C "$QX_BUILD/$1" "${jobs[@]}"
}
unset PKG_CONFIG_PATH
jobs=()
[ -z "${QX_JOBS:-}" ] || jobs=(-j "$QX_JOBS")
# Every compile goes through ccache where it is installed, its cache kept with
# the other caches. Paths below the checkout are hashed relative to it and the
# build folder is left out of the hash, so another clone of the same sources
# (CI's, a second work tree) reuses what this one compiled.
launch=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$QX_CACHE/ccache} CCACHE_BASEDIR=$QX_ROOT CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  launch=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
for what in "$@"; do
  case "$what" in
    all|native)
      [ -f "$QX_BUILD/native/build.ninja" ] || \
        cmake -S "$QX_ROOT" -B "$QX_BUILD/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launch[@]}" >/dev/null
      ninja -C "$QX_BUILD/native" "${jobs[@]}" ;;&
    all|twin) windows twin ;;&
    all|cross) windows cross ;;&
    all|fuzz)
      [ -f "$QX_BUILD/fuzz/build.ninja" ] || \
        CC=clang-14 CXX=clang++-14 cmake -S "$QX_ROOT" -B "$QX_BUILD/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DQX_FUZZ=ON "${launch[@]}" >/dev/null
      ninja -C "$QX_BUILD/fuzz" "${jobs[@]}" ;;
    native|twin|cross) ;;
    *) echo "usage: build.sh [all|native|cross|twin|fuzz]..."; exit 2 ;;
  esac
done
