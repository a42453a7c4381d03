#!/usr/bin/env bash
# Runs the list refresh benchmark (bench/ui_report_list_bench.cpp) on both
# toolkits in one run and prints both: built for Windows and run under Wine
# (the Win32 virtual ListView), and built for Linux (Qt), each drawing on the
# same virtual display of this run's own (Xvfb; Wine on a virtual desktop of
# its own, as scripts/test-windows.sh does). Run by hand; arguments go to
# both benchmark programs (e.g. --benchmark_repetitions=5).
# Debian ships no Google Benchmark for mingw: its Debian source package, the
# version the Linux build links, is fetched and cross-built with the
# project's toolchain into build-windows-bench/. Without a deb-src entry for
# bookworm on the machine, apt reads one of this script's own, with package
# lists in build-windows-bench/apt, and the machine's apt sources and lists
# stay as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/wine.sh
veltrane_install_deps "${veltrane_windows_deps[@]}" "${veltrane_windows_bench_deps[@]}"

work_root=$PWD/${VELTRANE_WINDOWS_BENCH_DIR:-build-windows-bench}
linux_build=${VELTRANE_BUILD_DIR:-build}
jobs=$(nproc)
mkdir -p "$work_root"

echo "== the Linux benchmark and the application icon that the Windows build embeds"
cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELTRANE_CMAKE_ARGS:-} >/dev/null
cmake --build "$linux_build" -j "$jobs" --target ui_report_list_bench veltrane-icon-ico
icon=$work_root/veltrane.ico
"$linux_build/packaging/veltrane-icon-ico" "$icon"

# Whether the machine's apt has a deb-src entry for bookworm, one-line or deb822.
machine_has_bookworm_sources() {
  grep -qsE '^\s*deb-src\s.*\sbookworm(\s|$)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
  awk 'BEGIN { RS = "" } /(^|\n)Types:[^\n]*deb-src/ && /(^|\n)Suites:[^\n]*bookworm([ \t\n]|$)/ { found = 1 }
       END { exit !found }' /etc/apt/sources.list.d/*.sources 2>/dev/null
}

echo "== Google Benchmark's Debian source, cross-built for Windows"
version=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)
source_dir=$work_root/benchmark-source
benchmark_prefix=$work_root/benchmark-mingw
if [ ! -f "$source_dir/.fetched-$version" ]; then
  rm -rf "$source_dir"
  mkdir -p "$source_dir"
  apt_options=()
  if ! machine_has_bookworm_sources; then
    apt_state=$work_root/apt
    mkdir -p "$apt_state/lists/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
      > "$apt_state/sources.list"
    apt_options=(-o "Dir::Etc::SourceList=$apt_state/sources.list" -o Dir::Etc::SourceParts=/nonexistent
                 -o "Dir::State::Lists=$apt_state/lists")
    apt-get "${apt_options[@]}" update -qq
  fi
  (cd "$source_dir" && apt-get "${apt_options[@]}" source -qq "benchmark=$version")
  touch "$source_dir/.fetched-$version"
fi
benchmark_source=$(find "$source_dir" -mindepth 1 -maxdepth 1 -type d -name 'benchmark-*' | head -n1)
[ -n "$benchmark_source" ] || { echo "bench-windows: no benchmark source in $source_dir" >&2; exit 1; }
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
# Its version, which the package's build gives from the Debian version as
# its rules do: the source reads no Git tags.
upstream_version=${version#*:}
upstream_version=${upstream_version%-*}
cmake -S "$benchmark_source" -B "$work_root/benchmark-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$benchmark_prefix" \
  -DGIT_VERSION="$upstream_version" \
  -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
  -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF >/dev/null
cmake --build "$work_root/benchmark-build" -j "$jobs"
cmake --install "$work_root/benchmark-build" >/dev/null

echo "== the Windows benchmark"
windows_build=$work_root/windows
cmake -S . -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DVELTRANE_BUILD_UI=OFF -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_BUILD_BENCH=ON -DVELTRANE_WINDOWS_ICON="$icon" \
  -Dbenchmark_DIR="$benchmark_prefix/lib/cmake/benchmark" >/dev/null
cmake --build "$windows_build" -j "$jobs" --target ui_report_list_bench

work=$(mktemp -d)
cleanup() {
  veltrane_wine_stop
  rm -rf "$work"
}
trap cleanup EXIT

echo "== a virtual display and a Wine prefix with a virtual desktop"
veltrane_wine_start "$work"

echo "== Win32 (virtual ListView) under Wine $("$wine" --version), on $(nproc) cores of $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n1)"
(cd "$work" && "$wine" "$windows_build/bench/ui_report_list_bench.exe" "$@") | tr -d '\r'
echo "== Qt $(dpkg-query -W -f='${Version}' qt6-base-dev) (xcb), the same display"
QT_QPA_PLATFORM=xcb "$linux_build/bench/ui_report_list_bench" "$@"
