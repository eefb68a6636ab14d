#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the test bench and the demo need (as root).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev googletest libbenchmark-dev libyuv-dev
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool
  ffmpeg gstreamer1.0-plugins-bad gstreamer1.0-libav
  openssh-server openssh-client iproute2 util-linux procps psmisc python3
  nginx libnginx-mod-rtmp osslsigncode openssl imagemagick file zip unzip
  fonts-open-sans fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
  # Debian starts nginx when installing it; the test bench starts its own.
  if pgrep -x nginx >/dev/null && [ -f /run/nginx.pid ]; then
    kill "$(cat /run/nginx.pid)" 2>/dev/null || true
  fi
fi
