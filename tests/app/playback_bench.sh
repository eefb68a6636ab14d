#!/usr/bin/env bash
# Figures of the preview and the sample playback under Wine (not a test):
#   tools/test-bench.sh build/windows tests/app/playback_bench.sh build/windows [SECONDS|waits]
# One preview paint at 720p and 1080p, decode-to-paint time of demo.ts through the window's
# path (50 ms timer, snapshot, HALFTONE StretchDIBits), the window thread's waits on Media and
# its message delays while the 720p sample and a 1080p stream play and while a recording is
# stopped, then the real window playing the sample ("Vistrel.exe --demo"): its UI thread's share
# of one core and its working set over SECONDS (default 300). "waits" runs the waits alone.
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-300}
bench="$build/tests/app/playback_bench.exe"
program="$build/tests/app/program"
[ -f "$bench" ] && [ -f "$program/Vistrel.exe" ] || { echo "build the windows preset first" >&2; exit 1; }
waits() {
  # Beside the sink-writer stand-in, which the recording needs under Wine.
  local clip="$build/tests/app/bench-1080p.ts"
  [ -f "$clip" ] || ffmpeg -v error -y -nostdin -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 -bf 0 -f mpegts "$clip"
  cp "$bench" "$program/playback_bench.exe"
  echo "== 720p sample"
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mfreadwrite=n" wine "$program/playback_bench.exe" waits "Z:$program/demo.ts" 20 10
  echo "== 1080p stream"
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mfreadwrite=n" wine "$program/playback_bench.exe" waits "Z:$clip" 20 10
  rm -f "$program/playback_bench.exe"
}
if [ "${2:-}" = waits ]; then
  waits
  exit 0
fi
wine "$bench" paint
wine "$bench" latency "Z:$program/demo.ts" 60
waits
wine "$program/Vistrel.exe" --demo >/dev/null 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true' EXIT
wine "$bench" watch "$seconds"
