#!/usr/bin/env bash
# The idle window's share of one core under Wine (not a test; the goal is under 1%):
#   tools/test-bench.sh build/windows tests/app/idle_cpu_bench.sh build/windows [SECONDS]
# Two figures for the same idle span: Windows' process times as the bench program reads them,
# and the Linux kernel's count for the Wine process (/proc, 100 Hz ticks). Wine's own server
# and the X server are not counted.
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-30}
bench="$build/tests/app/idle_cpu_bench.exe"
program="$build/tests/app/program"
[ -f "$bench" ] && [ -f "$program/Vistrel.exe" ] || { echo "build the windows preset first" >&2; exit 1; }
wine "$bench" "Z:$program" "$seconds" &
bench_pid=$!
# This program folder's Vistrel.exe (its command line shows the Z: path).
pid=
for _ in $(seq 200); do
  pid=$(pgrep -f -- "${program}.Vistrel.exe" | head -1 || true)
  [ -n "$pid" ] && break
  sleep 0.05
done
if [ -n "$pid" ]; then
  sleep 3.5
  ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
  first=$(ticks)
  sleep "$seconds"
  last=$(ticks)
  hz=$(getconf CLK_TCK)
  awk -v t=$((last - first)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "idle window (Linux count): %.3f%% of one core (%d ticks of 1/%d s in %d s)\n", 100 * t / hz / s, t, hz, s }'
fi
wait "$bench_pid"
