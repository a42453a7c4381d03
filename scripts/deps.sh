#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need,
# skipping those already present. Sourced by test.sh and demo.sh.
veltrane_install_deps() {
  local wanted=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
                qt6-base-dev fonts-noto-cjk fonts-crosextra-carlito xvfb xauth
                pkg-config libmosquitto-dev mosquitto "$@")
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
