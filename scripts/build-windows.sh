#!/usr/bin/env bash
# Cross-builds for Windows with Debian's mingw-w64 into build-windows/: the
# engine, veltrane-cli.exe, veltrane-sim.exe, llrp-decode.exe, the engine's
# test executables and the Win32 dialog templates' (GoogleTest built from
# Debian's sources). Installs the packages it needs first. No Qt: Debian has
# no Qt for Windows; the windows there are Win32 dialogs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
veltrane_install_deps "${veltrane_windows_deps[@]}"

build=${VELTRANE_WINDOWS_BUILD_DIR:-build-windows}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DVELTRANE_BUILD_UI=OFF -DVELTRANE_BUILD_BENCH=OFF ${VELTRANE_WINDOWS_CMAKE_ARGS:-}
# The test folders whose portable cases are built for Windows (their
# WINDOWS_SOURCES), and ui_windows, the Win32 dialogs' own;
# scripts/test-windows.sh runs every one of them.
test_folders=(llrp eventlog settings locations link sim session ui_windows)
cmake --build "$build" -j "$(nproc)" --target veltrane-cli veltrane-sim llrp-decode \
  "${test_folders[@]/%/_tests}"
