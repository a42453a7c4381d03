#!/usr/bin/env bash
# Runs the application against the simulator: installs what is missing,
# builds, starts veltrane-sim on 127.0.0.1 with a few dozen tags, points the
# application's Veltrane.ini at it (with N=1, so that tags show while an
# inventory runs, unless N is set there already) and starts the application.
# Click "Connect", then "インベントリ開始". The simulator stops with the
# application.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/simulator.sh
veltrane_install_deps

build=${VELTRANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target veltrane veltrane-sim

app="$build/src/app/veltrane"
ini="$(dirname "$app")/Veltrane.ini"
if ! grep -q '^IPAddr=127.0.0.1' "$ini" 2>/dev/null; then
  printf '[ConnectionConfig]\r\nConnectionType=1\r\nIPAddr=127.0.0.1\r\nComPort=1\r\nBaudrate=115200\r\n' > "$ini"
fi

# True when the settings file sets N in [ROReportSpec] (names in any case,
# blanks around them, either line ending), as the application reads it.
report_n_is_set() {
  awk '{ sub(/\r$/, ""); line = tolower($0); gsub(/^[ \t]+|[ \t]+$/, "", line) }
       line ~ /^\[.*\]$/ { section = substr(line, 2, length(line) - 2); gsub(/^[ \t]+|[ \t]+$/, "", section); next }
       section == "roreportspec" && line ~ /^n[ \t]*=/ { found = 1 }
       END { exit !found }' "$1"
}

# With N=0 the reader keeps every tag report until the ROSpec ends, so the
# list would stay empty until a stop. N=1 sends each report at once.
if ! report_n_is_set "$ini"; then
  eol=$'\n'
  grep -q $'\r' "$ini" && eol=$'\r\n'
  if [ -s "$ini" ] && [ -n "$(tail -c 1 "$ini")" ]; then printf '%s' "$eol" >> "$ini"; fi
  printf '[ROReportSpec]%sN=1%s' "$eol" "$eol" >> "$ini"
fi

veltrane_start_simulator "$build" 127.0.0.1 36
cat "$sim_log"

# The application keeps Veltrane.ini and its event log, log.txt, beside itself in the build tree.
cd "$(dirname "$app")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the application under Xvfb (screenshots only)."
  xvfb-run -a ./veltrane
else
  ./veltrane
fi
