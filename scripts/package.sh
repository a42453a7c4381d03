#!/usr/bin/env bash
# Builds the Debian package veltrane_<version>_<architecture>.deb: configures
# a build folder of its own with only the programs (no tests, no benchmarks),
# builds them and has CPack make the package from the install rules. Works
# from a clean checkout; a second run rebuilds only what changed.
#
# VELTRANE_PACKAGE_BUILD_DIR names the build folder (default build-package);
# a folder that is already configured, such as the one ./test.sh built, is
# used as it is. Prints the path of the package on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
veltrane_install_deps "${veltrane_packaging_deps[@]}"

build=${VELTRANE_PACKAGE_BUILD_DIR:-build-package}
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_BENCH=OFF "${launcher[@]}"
fi
cmake --build "$build" -j "$(nproc)"

# CPack strips the programs and lets dpkg-shlibdeps name the libraries.
rm -f "$build"/veltrane_*.deb
(cd "$build" && cpack -G DEB -B "$PWD" >cpack.log) || { cat "$build/cpack.log"; exit 1; }
package=$(ls "$build"/veltrane_*.deb)
echo "$package"
