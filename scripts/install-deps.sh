#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config ca-certificates \
  libgtk-3-dev libwebkit2gtk-4.1-dev libicu-dev libpcre2-dev libbrotli-dev \
  nlohmann-json3-dev libglib2.0-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  clang-16 libclang-rt-16-dev \
  xvfb xauth openbox x11-utils x11-apps wmctrl xdotool \
  python3 chromium \
  dpkg-dev file desktop-file-utils procps fonts-dejavu-core
# Node.js with npm drives the browser tests; the machine may already carry its own build.
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y --no-install-recommends nodejs npm
fi
