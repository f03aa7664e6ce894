#!/usr/bin/env bash
# Installs the Debian packages that building and running the program need; with --tests also
# everything the tests need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
packages=(
  build-essential cmake pkg-config file
  libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev libpcre2-dev libbrotli-dev
  nlohmann-json3-dev libglib2.0-dev fonts-dejavu-core
)
if [ "${1:-}" = "--tests" ]; then
  packages+=(
    ca-certificates
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-16 libclang-rt-16-dev
    xvfb xauth openbox x11-utils x11-apps wmctrl xdotool
    python3 chromium
    desktop-file-utils procps lintian devscripts
  )
fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
# Node.js with npm drives the browser tests; the machine may already carry its own build.
if [ "${1:-}" = "--tests" ] && ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y --no-install-recommends nodejs npm
fi
