#!/usr/bin/env bash
# Saves a PNG of each window into docs/screenshots/: starts the reader
# simulator, then, under Xvfb with Debian's fonts, veltrane-screenshots runs
# the application's start-up and walks through its windows against it as an
# operator would (connect, an inventory, a double-click and a read in the tag
# memory dialog, the antenna settings, the stock window), grabbing each one:
# in Japanese, then in English into docs/screenshots/en/. The site
# dashboard's two come from its browser test (tests/web). The Win32
# windows' pictures, into docs/screenshots/windows/, come from the
# operator's scenarios under Wine (scripts/test-windows.sh, after the cross
# build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/simulator.sh
veltrane_install_deps

build=${VELTRANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target veltrane-screenshots veltrane-sim \
  veltrane-cli veltrane-dashboard hold_loopback_block

# An address of its own, so that a running demo or test keeps its port.
address=127.77.0.1
veltrane_start_simulator "$build" "$address" 24

for language in ja en; do
  folder=docs/screenshots
  [ "$language" = ja ] || folder=docs/screenshots/$language
  mkdir -p "$folder"
  VELTRANE_LANG=$language QT_QPA_PLATFORM=xcb timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tools/screenshots/veltrane-screenshots" "$folder" "$address"
done

(cd "$build" && VELTRANE_DASHBOARD_SCREENSHOTS="$OLDPWD/docs/screenshots" ctest -R '^web\.dashboard$' --output-on-failure)

mkdir -p docs/screenshots/windows
scripts/build-windows.sh
VELTRANE_WINDOW_SCREENSHOTS=docs/screenshots/windows scripts/test-windows.sh
