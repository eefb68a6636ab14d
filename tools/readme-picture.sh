#!/usr/bin/env bash
# Refreshes docs/window.png, the README's picture of the window: builds for Windows, then plays
# the sample video in the real window under Wine and Xvfb and keeps the picture with the
# settings panel shown.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows -j 6
out=build/windows/readme-picture
rm -rf "$out"
tools/wine-bench.sh build/windows bash -c '
  wine build/windows/tools/window_pictures.exe build/windows/bin "$1" >"$1.log" 2>&1' _ "$out" || {
  echo "The window did not play the sample; see $out.log" >&2
  exit 1
}
mkdir -p docs
cp "$out/window-settings.png" docs/window.png
echo "Refreshed docs/window.png"
