#!/usr/bin/env bash
# Builds Vistrel for Windows, lays out the program folder a user copies to Windows, and runs the
# media self-test on the sample stream under Wine:
#   Vistrel.exe --media-test demo.ts OUT
# which decodes demo.ts, records OUT (MP4), saves OUT.png and writes the report OUT.txt; then
# runs the window with the sample video (Vistrel.exe --demo).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
tools/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cmake --build --preset windows --target dist
echo
echo "Program folder: $root/dist/Vistrel-x64  (zip: $root/dist/Vistrel-x64.zip)"
ls -l dist/Vistrel-x64

# Wine has no MP4 sink writer: the run folder is the program folder plus the test stand-in for
# mfreadwrite.dll (tests/media), which stores the video uncompressed. On Windows the program
# folder alone records H.264.
run=$root/build/windows/run-main
rm -rf "$run"
mkdir -p "$run/out"
cp dist/Vistrel-x64/* "$run/"
cp build/windows/tests/media/mfreadwrite.dll "$run/"
echo
echo "Running: Vistrel.exe --media-test demo.ts out/demo.mp4 (under Wine)"
status=0
tools/wine-bench.sh build/windows bash -c '
  cd "$1" && WINEDLLOVERRIDES="mscoree,mshtml=;mfreadwrite=n" wine Vistrel.exe --media-test demo.ts out\\demo.mp4 \
    >wine-output.txt 2>&1' _ "$run" || status=$?
if [ "$status" -ne 0 ]; then
  echo "The media self-test failed (exit code $status):"
  cat "$(ls -d "$run"/../wineprefix/drive_c/users/*/AppData/Local/Vistrel 2>/dev/null | head -1)/last-error.txt" 2>/dev/null || true
  echo
  exit "$status"
fi
echo
echo "MP4 recording: $run/out/demo.mp4"
echo "PNG screenshot: $run/out/demo.mp4.png"
echo "Report:         $run/out/demo.mp4.txt"
echo "  $(cat "$run/out/demo.mp4.txt")"

# The window with the sample video: on your own display when one is set; otherwise under Xvfb,
# where pictures of it are saved and it closes again by itself.
echo
if [ -n "${DISPLAY:-}" ]; then
  echo "Running: Vistrel.exe --demo on your display $DISPLAY (close the window to finish)"
  (cd "$run" && WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    wine Vistrel.exe --demo >window-output.txt 2>&1) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "The window ended with exit code $status"
    exit "$status"
  fi
else
  echo "Running: Vistrel.exe --demo under Xvfb (no display is set), taking pictures of the window"
  rm -rf "$run/pictures"
  tools/wine-bench.sh build/windows bash -c '
    cd "$1" && wine "$2" . pictures >window-output.txt 2>&1' _ "$run" "$root/build/windows/tools/window_pictures.exe" \
    || status=$?
  if [ "$status" -ne 0 ]; then
    echo "The window did not play the sample (exit code $status):"
    cat "$run/window-output.txt"
    exit "$status"
  fi
  echo "The window playing the sample:      $run/pictures/window-playing.png"
  echo "The same with its settings panel:   $run/pictures/window-settings.png"
fi
