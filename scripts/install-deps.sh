#!/usr/bin/env bash
# Installs every package the project needs to build, run and test on Debian 12.
# Run as root (or through sudo). Safe to run again: apt skips what is there.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ca-certificates
  # Qt 6
  qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-webengine-dev qt6-webchannel-dev qt6-declarative-dev
  qt6-tools-dev-tools libqt6svg6 qt6-qpa-plugins
  libgl-dev libxkbcommon-dev
  # X11 global shortcut
  libxcb1-dev libxcb-keysyms1-dev
  # parsers
  libsimdjson-dev libyaml-dev libcurl4-openssl-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev python3
  # fuzz targets (libFuzzer)
  clang libclang-rt-14-dev
  # end-to-end and headless runs
  xvfb xauth xdotool trayer x11-utils imagemagick dbus dbus-x11
  fonts-dejavu-core desktop-file-utils
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Node.js and npm build the web assets (marked, DOMPurify) from package-lock.json.
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y --no-install-recommends nodejs npm
fi
