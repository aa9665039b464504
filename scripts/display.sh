# Virtual display and persistent wineserver for tests and the sample game;
# sourced after env.sh. qx_display_start exports DISPLAY, qx_wine_start ARCH
# selects the Wine of ARCH (qx_wine_env) and starts its server and
# services; qx_wine_stop ends them, qx_display_stop ends the display too.
qx_display_start() {
  local n=91
  while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
  Xvfb :$n -screen 0 1280x1024x24 +extension GLX -nolisten tcp >/dev/null 2>&1 &
  QX_XVFB_PID=$!
  export DISPLAY=:$n
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
}
qx_wine_start() {
  qx_wine_env "$1"
  wineserver -p >/dev/null 2>&1 || true
  # Wine's background services and its desktop process start with the first
  # program that needs them and inherit its output pipes; started here, they
  # cannot hold a test's pipe open. The desktop process ends when the last
  # program on the desktop has gone: qxdesktop stays on it until the server
  # ends.
  "$QX_WINE" cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
  local keeper=$QX_BUILD/$([ "$1" = x86_64 ] && echo twin || echo cross)/bin/qxdesktop.exe
  if [ -f "$keeper" ]; then
    local ready
    ready=$(mktemp -u /tmp/qxdesktop.XXXXXX)
    "$QX_WINE" "$keeper" "$(qx_winpath "$ready")" >/dev/null 2>&1 </dev/null &
    for _ in $(seq 600); do [ -e "$ready" ] && break; sleep 0.1; done
    rm -f "$ready"
  fi
}
qx_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
qx_display_stop() {
  qx_wine_stop
  [ -n "${QX_XVFB_PID:-}" ] && kill "$QX_XVFB_PID" 2>/dev/null
  wait "${QX_XVFB_PID:-}" 2>/dev/null || true
}
