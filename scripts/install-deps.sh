#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, skipping
# those already present. Runs as root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build ccache
  libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  liburiparser-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-common
  xvfb xauth xdotool imagemagick locales
  dbus dbus-bin at-spi2-core python3 python3-gi gir1.2-atspi-2.0
  clang libclang-rt-14-dev clang-tidy clang-format
)
# Node.js may come from elsewhere than Debian (its own npm included); only
# when the commands are missing are Debian's packages installed.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
