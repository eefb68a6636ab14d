#!/usr/bin/env bash
# Figures of the preview and the sample playback under Wine (not a test):
#   tools/test-bench.sh build/windows tests/app/playback_bench.sh build/windows [SECONDS]
# One preview paint at 720p and 1080p, decode-to-paint time of demo.ts through the window's
# path (50 ms timer, snapshot, HALFTONE StretchDIBits), then the real window playing the sample
# ("Vistrel.exe --demo"): its UI thread's share of one core and its working set over SECONDS
# (default 300).
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-300}
bench="$build/tests/app/playback_bench.exe"
program="$build/tests/app/program"
[ -f "$bench" ] && [ -f "$program/Vistrel.exe" ] || { echo "build the windows preset first" >&2; exit 1; }
wine "$bench" paint
wine "$bench" latency "Z:$program/demo.ts" 60
wine "$program/Vistrel.exe" --demo >/dev/null 2>&1 &
app=$!
trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true' EXIT
wine "$bench" watch "$seconds"
