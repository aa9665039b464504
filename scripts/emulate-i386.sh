#!/usr/bin/env bash
# The emulation route for the shipped 32-bit program on machines that run
# 64-bit code only: Debian 12's own 32-bit Wine, its 32-bit parts run by
# qemu-user registered for i386 programs through binfmt_misc. Debian 12's
# qemu-user (7.2) crashes Wine; Debian 13's (10.x, statically linked) runs
# it, so its one program is taken from Debian 13's package without
# installing anything of that release.
#   emulate-i386.sh fetch   downloads it into $QX_CACHE/qemu (once)
#   emulate-i386.sh on      registers it for i386 programs (root)
#   emulate-i386.sh off     removes that registration again
# Times measured under emulation mean nothing: tests that judge time skip
# themselves when QX_EMULATED=1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"
dir=$QX_CACHE/qemu
qemu=$dir/qemu-i386
binfmt=/proc/sys/fs/binfmt_misc
entry=quelix-i386

fetch() {
  [ -x "$qemu" ] && "$qemu" --version >/dev/null 2>&1 && return 0
  local apt=$dir/apt
  rm -rf "$apt"; mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian trixie main" \
    > "$apt/sources.list"
  # A private package list: the machine's own sources and lists stay as they are.
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
              -o APT::Architecture=amd64 -o APT::Architectures::=amd64 -o Debug::NoLocking=1
              -o APT::Sandbox::User=root)
  apt-get -qq "${opts[@]}" update
  ( cd "$apt" && apt-get -qq "${opts[@]}" download qemu-user )
  dpkg-deb --fsys-tarfile "$apt"/qemu-user_*.deb | tar -x -O ./usr/bin/qemu-i386 > "$qemu.new"
  chmod 755 "$qemu.new"
  "$qemu.new" --version | grep -q 'version 1[0-9]\.' || { echo "the fetched qemu-i386 is not version 10 or later"; return 1; }
  mv "$qemu.new" "$qemu"
  rm -rf "$apt"
}

on() {
  [ -x "$qemu" ] || { echo "no emulator: run '$0 fetch' first"; return 1; }
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
  [ -e "$binfmt/$entry" ] && return 0
  # 32-bit little-endian ELF executables and shared objects of machine 3 (i386).
  printf '%s' ":$entry:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$qemu:POF" \
    > "$binfmt/register"
}

off() {
  [ -e "$binfmt/$entry" ] && echo -1 > "$binfmt/$entry"
  return 0
}

case "${1:-}" in
  fetch) fetch ;;
  on) on ;;
  off) off ;;
  *) echo "usage: $0 fetch|on|off"; exit 2 ;;
esac
