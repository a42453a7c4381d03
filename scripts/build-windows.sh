#!/usr/bin/env bash
# Cross-builds for Windows with Debian's mingw-w64 into build-windows/: the
# engine, the windows' program veltrane.exe (the Win32 dialogs), and
# veltrane-cli.exe, veltrane-sim.exe and llrp-decode.exe (each with
# its version block, manifest and the application icon as resources), the
# setup program veltrane-setup-VERSION.exe (NSIS's makensis) that installs
# them, and the test executables, the Win32 dialog templates' among them
# (GoogleTest built from Debian's sources). The icon is drawn first by the
# Linux build (build/, or VELTRANE_BUILD_DIR) with the application's own
# drawing code, as a .ico for windres. Installs the packages it needs first.
# No Qt for Windows: Debian has none; the windows there are Win32 dialogs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
veltrane_install_deps "${veltrane_windows_deps[@]}"

build=${VELTRANE_WINDOWS_BUILD_DIR:-build-windows}
linux_build=${VELTRANE_BUILD_DIR:-build}
mkdir -p "$build"
icon=$(realpath "$build")/veltrane.ico
cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELTRANE_CMAKE_ARGS:-} >/dev/null
cmake --build "$linux_build" -j "$(nproc)" --target veltrane-icon-ico
"$linux_build/packaging/veltrane-icon-ico" "$icon"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DVELTRANE_BUILD_UI=OFF -DVELTRANE_BUILD_BENCH=OFF -DVELTRANE_WINDOWS_ICON="$icon" \
  ${VELTRANE_WINDOWS_CMAKE_ARGS:-}
# The test folders built for Windows (the engine's with their portable cases,
# their WINDOWS_SOURCES; ui_windows, the Win32 dialogs'; dialog_scenarios, the
# operator's scenarios on them; windows_programs, the programs' resources);
# scripts/test-windows.sh runs every one of them.
test_folders=(llrp eventlog settings locations link sim session ui_windows dialog_scenarios windows_programs)
cmake --build "$build" -j "$(nproc)" --target veltrane veltrane-cli veltrane-sim llrp-decode veltrane-setup \
  "${test_folders[@]/%/_tests}"
