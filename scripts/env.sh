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

# What the setup's probe found: "yes" when this machine runs 32-bit
# programs (Wine needs it), otherwise "no: " and the reason.
qx_i386_probe() {
  cat "$QX_BUILD/i386-probe.txt" 2>/dev/null || echo "no: the setup did not probe"
}
# Says why WHAT cannot be done and fails when the probe said no.
qx_require_i386() {
  local probe
  probe=$(qx_i386_probe)
  [ "$probe" = yes ] && return 0
  echo "cannot $1: Wine needs a machine that runs 32-bit programs, and this one does not (${probe#no: })"
  return 1
}
