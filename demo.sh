#!/usr/bin/env bash
# Runs the application against the simulator: installs what is missing,
# builds, starts veltrane-sim on 127.0.0.1 with a few dozen tags, points the
# application's Veltrane.ini at it and starts the application. Click
# "Connect", then "インベントリ開始". The simulator stops with the application.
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

veltrane_start_simulator "$build" 127.0.0.1 36
cat "$sim_log"

# The event log, log.txt, goes to the current directory: the application's folder.
cd "$(dirname "$app")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the application under Xvfb (screenshots only)."
  xvfb-run -a ./veltrane
else
  ./veltrane
fi
