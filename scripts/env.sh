# Shared settings of the build and test scripts; sourced, never run.
QX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QX_CACHE=${QX_CACHE:-/var/cache/quelix}
QX_BUILD=${QX_BUILD:-$QX_ROOT/build}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$QX_CACHE"

# The two Windows configurations: "cross" is the shipped i686 program,
# "twin" the same sources for x86_64, which every machine here runs under
# wine64 at full speed. Each has its libraries, build tree and Wine prefix.
qx_arch() { case "$1" in twin) echo x86_64 ;; *) echo i686 ;; esac; }
qx_deps() { echo "$QX_CACHE/deps-$1"; }
# Selects the Wine of ARCH (i686 or x86_64) for the commands that follow:
# its prefix and loader; QX_WINE is the loader to start programs with.
qx_wine_env() {
  if [ "$1" = x86_64 ]; then
    export WINEPREFIX=$QX_CACHE/wineprefix64 WINEARCH=win64
    QX_WINE=/usr/lib/wine/wine64
  else
    export WINEPREFIX=$QX_CACHE/wineprefix WINEARCH=win32
    QX_WINE=/usr/lib/wine/wine
  fi
  export WINELOADER=$QX_WINE
}

# The Windows path of a file as Wine sees it (its drive Z: is /).
qx_winpath() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s\n' "${p//\//\\}"
}

# What the setup's probe found: "yes" when this machine runs 32-bit
# programs itself, otherwise "no: " and the reason.
qx_i386_probe() {
  cat "$QX_BUILD/i386-probe.txt" 2>/dev/null || echo "no: the setup did not probe"
}
