# Shared settings of the build and test scripts; sourced, never run.
QX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QX_CACHE=${QX_CACHE:-/var/cache/quelix}
QX_DEPS=$QX_CACHE/deps
QX_BUILD=${QX_BUILD:-$QX_ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$QX_CACHE/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$QX_CACHE"
