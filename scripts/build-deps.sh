#!/usr/bin/env bash
# Cross-builds the static third-party libraries for Windows from Debian's
# source packages: libogg, libvorbis(+file), libjpeg-turbo (6b interface,
# SIMD), libpng, libwebp, snappy, libtheora. zlib comes from
# libz-mingw-w64-dev. Usage: build-deps.sh [i686|x86_64] (default i686, the
# shipped program; x86_64 is the 64-bit twin the tests run under wine64).
# The result, in $QX_CACHE/deps-ARCH, is reused while the recorded source
# versions and this script are unchanged.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
ARCH=${1:-i686}
HOST=$ARCH-w64-mingw32
PREFIX=$(qx_deps "$ARCH")
SRC=$QX_CACHE/deps-src BLD=$QX_CACHE/deps-build-$ARCH LOG=$QX_CACHE/deps-logs-$ARCH
TC=$QX_ROOT/cmake/toolchain-$ARCH-mingw.cmake
JOBS=${JOBS:-$(nproc)}
export DEPS_PREFIX=$PREFIX
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig:/usr/$HOST/lib/pkgconfig
unset PKG_CONFIG_PATH
SRCPKGS="libogg libvorbis libjpeg-turbo libpng1.6 libwebp snappy libtheora"
mkdir -p "$SRC" "$LOG"

have_dsc() { compgen -G "$SRC/${1}_*.dsc" >/dev/null; }
versions() { for p in $SRCPKGS; do ls "$SRC/${p}"_*.dsc 2>/dev/null | sort -V | tail -1 | xargs -r basename; done; }
stamp_now() { { versions; sha256sum < "$0" | cut -c1-16; } | sha256sum | cut -c1-16; }

need=""; for p in $SRCPKGS; do have_dsc "$p" || need="$need $p"; done
if [ -z "$need" ] && [ -f "$PREFIX/.stamp" ] && [ "$(cat "$PREFIX/.stamp")" = "$(stamp_now)" ]; then
  exit 0
fi

if [ -n "$need" ]; then
  cd "$SRC"
  if ! apt-cache showsrc libogg 2>/dev/null | grep -q '^Package:'; then
    f=/etc/apt/sources.list.d/debian.sources
    grep -Eqs '^Types:.*deb-src' "$f" || sed -i -E 's/^Types: deb$/Types: deb deb-src/' "$f"
    apt-get update -qq
  fi
  # The newest security version can be listed yet missing on the mirror:
  # fall back to each listed version, newest first.
  apt-get source --download-only -qq $need >/dev/null 2>"$LOG/apt-source.err" || true
  for p in $need; do
    have_dsc "$p" && continue
    for v in $(apt-cache showsrc "$p" | awk '/^Version:/{print $2}' | sort -Vru); do
      apt-get source --download-only -qq "$p=$v" >/dev/null 2>>"$LOG/apt-source.err" && break
    done
    have_dsc "$p" || { echo "cannot download the source of $p"; cat "$LOG/apt-source.err"; exit 1; }
  done
fi

rm -rf "$BLD" "$PREFIX"; mkdir -p "$BLD" "$PREFIX"
declare -A SD
for p in $SRCPKGS; do
  dsc=$(ls "$SRC/${p}"_*.dsc | sort -V | tail -1)
  ver=$(awk '/^Version:/{print $2; exit}' "$dsc"); up=${ver#*:}; up=${up%-*}
  dir=$BLD/$p-$up
  dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
  SD[$p]=$dir
done
# Debian's snappy adds a second static target with the same output name; revert
# those two build-system patches.
( cd "${SD[snappy]}" && patch -s -R -p1 < debian/patches/readd_pkgconfig_support.patch \
                     && patch -s -R -p1 < debian/patches/build_static_lib.patch )

cm() {
  local name=$1 dir=$2; shift 2
  { cmake -S "$dir" -B "$dir/_b" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" \
    && ninja -C "$dir/_b" -j"$JOBS" install; } > "$LOG/$name.log" 2>&1 \
    || { echo "build failed: $name (see $LOG/$name.log)"; tail -30 "$LOG/$name.log"; return 1; }
}
build_ogg()    { cm ogg "${SD[libogg]}" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF; }
build_vorbis() { cm vorbis "${SD[libvorbis]}" -DBUILD_TESTING=OFF; }
build_jpeg()   { cm jpeg "${SD[libjpeg-turbo]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
                    -DWITH_JPEG8=OFF -DWITH_SIMD=1 -DREQUIRE_SIMD=1; }
build_png()    { cm png "${SD[libpng1.6]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
                    -DZLIB_USE_STATIC_LIBS=ON; }
build_webp()   { cm webp "${SD[libwebp]}" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
                    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
                    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF; }
build_snappy() { cm snappy "${SD[snappy]}" -DSNAPPY_BUILD_TESTS=OFF -DSNAPPY_BUILD_BENCHMARKS=OFF; }
build_theora() {
  # autotools only; lib/ and include/ alone, since the dfsg tarball lacks files doc/ wants
  local dir=${SD[libtheora]}
  mkdir -p "$dir/_b"
  { cd "$dir/_b" \
    && ../configure --host=$HOST CC=$HOST-gcc-posix --prefix="$PREFIX" --disable-shared --enable-static \
         --disable-examples --disable-spec --disable-oggtest --disable-vorbistest --disable-sdltest \
    && make -C lib -j"$JOBS" && make -C lib install && make -C include install && make install-pkgconfigDATA
  } > "$LOG/theora.log" 2>&1 \
    || { echo "build failed: theora (see $LOG/theora.log)"; tail -30 "$LOG/theora.log"; return 1; }
}
pids=()
( build_ogg && build_vorbis && build_theora ) & pids+=($!)
build_jpeg & pids+=($!)
build_png & pids+=($!)
build_webp & pids+=($!)
build_snappy & pids+=($!)
fail=0; for pid in "${pids[@]}"; do wait "$pid" || fail=1; done
[ $fail = 0 ] || exit 1
rm -f "$PREFIX"/lib/*.la; rm -rf "$PREFIX"/share/man "$PREFIX"/share/doc "$BLD"
versions > "$PREFIX/versions.txt"
stamp_now > "$PREFIX/.stamp"
