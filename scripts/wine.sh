#!/usr/bin/env bash
# Wine for one run of the Windows tests or benchmark: a virtual display of
# the run's own (Xvfb) and a private 64-bit prefix whose windows sit on a
# virtual desktop of Wine's. Sourced; veltrane_wine_start WORK makes both
# under the folder WORK and exports WINEPREFIX and DISPLAY, setting wine and
# wineserver to Debian's programs; veltrane_wine_stop (for the caller's exit
# trap) ends the prefix's programs and the display.

# Debian's wine64 keeps its programs in /usr/lib/wine.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver64 || echo /usr/lib/wine/wineserver64)
wine_display_pid=

veltrane_wine_start() {
  local work=$1
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  unset DISPLAY WAYLAND_DISPLAY
  # Wine makes windows through the display its desktop process (explorer.exe,
  # started with the prefix) found: the display comes first. Xvfb picks a free
  # display number and writes it to the descriptor given.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  wine_display_pid=$!
  local _
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$wine_display_pid" 2>/dev/null; then
      cat "$work/xvfb.log" >&2
      echo "Xvfb did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start in time" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$work/display")
  # The prefix's wineserver, started first and kept until the end: one that a
  # later Wine program started after a quiet spell would write into that
  # program's output (and its object dump at the end into the run's).
  mkdir "$WINEPREFIX"
  "$wineserver" -p >/dev/null 2>&1
  "$wine" wineboot --init >/dev/null 2>&1
  # Windows on a virtual desktop of Wine's, inside one X window: with no
  # window manager on the display, Wine would wait two seconds at each hide of
  # a top-level window for the manager to withdraw it.
  "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
  # The desktop is made when the prefix's first program starts: the prefix
  # starts again with the setting.
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w
  "$wineserver" -p >/dev/null 2>&1
}

veltrane_wine_stop() {
  "$wineserver" -k >/dev/null 2>&1 || true
  if [ -n "$wine_display_pid" ]; then
    kill "$wine_display_pid" 2>/dev/null || true
    wait "$wine_display_pid" 2>/dev/null || true
  fi
}
