#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need,
# skipping those already present. Sourced by test.sh and demo.sh, and by the
# packaging scripts, which add veltrane_packaging_deps.

# What making and checking the Debian package needs beyond the build:
# dpkg-shlibdeps (dpkg-dev) and file for CPack's dependency computation,
# desktop-file-validate, and groff to check the manual pages.
veltrane_packaging_deps=(dpkg-dev file desktop-file-utils groff-base)

# What the Windows build and its tests under Wine need beyond the rest:
# the mingw-w64 cross compiler (POSIX threads), GoogleTest's sources to build
# for Windows, Wine, and the Linux programs the end-to-end tests meet (the
# broker's subscriber among them), and NSIS's makensis for the setup program.
veltrane_windows_deps=(g++-mingw-w64-x86-64-posix googletest wine64 mosquitto-clients nsis)

# What scripts/bench-windows.sh needs beyond the Windows build: dpkg-dev's
# dpkg-source, which unpacks Google Benchmark's Debian source package.
veltrane_windows_bench_deps=(dpkg-dev)

# libpaho-mqtt-dev: Eclipse Paho's C client, measured by the stream's
# benchmark beside libmosquitto and the stream's own client.
veltrane_install_deps() {
  local wanted=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
                qt6-base-dev fonts-noto-cjk fonts-crosextra-carlito xvfb xauth
                pkg-config libssl-dev libmosquitto-dev mosquitto openssl
                libpaho-mqtt-dev "$@")
  # Qt's own texts (an edit field's context menu, standard buttons) in Japanese;
  # lupdate and lrelease for the windows' English catalogue.
  wanted+=(qt6-translations-l10n qt6-l10n-tools)
  # The site dashboard: websockify serves it; its browser tests run Debian's
  # Chromium. Node.js and npm install its packages; a machine that has them
  # from elsewhere (a nodejs with npm built in) keeps them.
  wanted+=(chromium websockify)
  command -v npm >/dev/null || wanted+=(nodejs npm)
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
