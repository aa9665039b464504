#!/usr/bin/env bash
# Prepares a Debian 12 machine (as root) for building and testing QUELIX:
# host packages (clang and its fuzzer runtime among them), both MinGW-w64
# compilers, Wine for 32 and 64 bits, the Japanese locale and fonts, the ALSA
# null device, and the cross-built third-party libraries of both Windows
# configurations in a cache folder outside the repository. Idempotent: a
# second run only checks. It probes once whether this machine runs 32-bit
# programs itself and records the answer in $QX_BUILD/i386-probe.txt for
# test.sh and play.sh; where it does not, it fetches the emulator that runs
# 32-bit Wine (scripts/emulate-i386.sh). It makes the 64-bit Wine prefix of
# the twin and the 32-bit one of the shipped program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
export DEBIAN_FRONTEND=noninteractive

log() { printf '[setup %5ss] %s\n' "$SECONDS" "$*"; }

# ---------------------------------------------------------------- packages
HOST_PKGS="gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  mingw-w64-i686-dev gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev cmake ninja-build make pkgconf dpkg-dev patch nasm
  g++ ccache googletest zlib1g-dev libsnappy-dev libpixman-1-dev libjpeg62-turbo-dev libpng-dev libwebp-dev libvorbis-dev libtheora-dev xvfb xauth x11-apps imagemagick locales fonts-ipafont-gothic fonts-ipafont-mincho
  wine wine32:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libgl1:i386 libasound2-plugins:i386
  wine64 libgl1-mesa-dri:amd64 libglx-mesa0:amd64 libgl1:amd64 libasound2-plugins:amd64 lua5.4 python3 python3-pil clang-14 libclang-rt-14-dev
  gstreamer1.0-plugins-base:amd64 gstreamer1.0-plugins-good:amd64 gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  rm -f "$QX_CACHE/.apt-updated"
fi
missing=""
for p in $HOST_PKGS; do
  name=${p%%:*}; arch=${p#*:}; [ "$arch" = "$p" ] && arch=""
  q=$name; [ -n "$arch" ] && q="$name:$arch"
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$q" 2>/dev/null)" = installed ] || missing="$missing $p"
done
if [ -n "$missing" ]; then
  log "installing:$missing"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
log "host packages ready"

# ---------------------------------------------------------------- locale (code page 932 under Wine)
if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  sed -i -E 's/^# *(ja_JP.UTF-8 UTF-8)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
log "locale ready"

# ---------------------------------------------------------------- ALSA null device (DirectSound under Wine)
if ! grep -qs 'type null' "$HOME/.asoundrc"; then
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
fi

# ---------------------------------------------------------------- third-party libraries
for arch in i686 x86_64; do
  bash "$here/build-deps.sh" "$arch"
  log "third-party libraries ready in $(qx_deps "$arch")"
done

# ---------------------------------------------------------------- 32-bit programs
mkdir -p "$QX_BUILD"
probe=$(python3 "$here/probe_i386.py" "$QX_CACHE") || true
echo "$probe" > "$QX_BUILD/i386-probe.txt"
emulated=0
if [ "$probe" = yes ]; then
  log "32-bit programs run"
else
  log "this machine cannot run 32-bit programs itself (${probe#no: }): fetching the emulator"
  bash "$here/emulate-i386.sh" fetch
  emulated=1
fi

# ---------------------------------------------------------------- Wine prefixes
# Games ask for the usual Japanese Windows faces by name; Wine's font
# replacements make those names enumerate as aliases of the IPA fonts.
# A program that crashes ends there with its failure: Wine's own debugger,
# which would otherwise start and wait, is switched off.
make_prefix() {
  qx_wine_env "$1"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    log "creating the $1 Wine prefix"
    "$QX_WINE" wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  local mark="$WINEPREFIX/.quelix-prefix-2"
  if [ ! -f "$mark" ]; then
    local reg_file
    reg_file=$(mktemp --suffix=.reg)
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
      '"ＭＳ ゴシック"="IPAGothic"' '"ＭＳ Ｐゴシック"="IPAPGothic"' \
      '"ＭＳ 明朝"="IPAMincho"' '"ＭＳ Ｐ明朝"="IPAPMincho"' '' \
      '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]' \
      '"Debugger"="false"' '"Auto"="1"' |
      iconv -f UTF-8 -t UTF-16 > "$reg_file"
    "$QX_WINE" regedit /S "$(qx_winpath "$reg_file")"
    wineserver -w || true
    rm -f "$reg_file"
    grep -qF '[Software\\Wine\\Fonts\\Replacements]' "$WINEPREFIX/user.reg" &&
      grep -qF '"Debugger"="false"' "$WINEPREFIX/system.reg" && touch "$mark"
  fi
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$mark" ] || { log "the $1 Wine prefix could not be made"; return 1; }
  log "$1 Wine prefix ready"
}
make_prefix x86_64
if [ $emulated = 1 ]; then
  bash "$here/emulate-i386.sh" on
  trap 'bash "$here/emulate-i386.sh" off' EXIT
fi
make_prefix i686
