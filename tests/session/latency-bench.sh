#!/usr/bin/env bash
# Runs the stream latency benchmark against the test headset (as root, from the repository):
#   tests/session/latency-bench.sh [FPS [SECONDS]]    defaults 20 and 30; 30 120 for steadiness
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(mktemp /tmp/vistrel-latency.XXXXXX)
tools/test-bench.sh build/windows bash -c \
  "cd build/windows/tests/session && '$PWD/tools/wine-run.sh' ./session_latency_bench.exe ${1:-20} ${2:-30} >'$out' 2>&1"
cat "$out"
rm -f "$out"
