#!/usr/bin/env bash
# Runs every test: installs missing Debian packages, configures, builds and
# runs ctest. Extra arguments go to ctest (for example -R Llrp).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
veltrane_install_deps

build=${VELTRANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELTRANE_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
