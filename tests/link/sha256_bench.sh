#!/usr/bin/env bash
# sha256File under Wine against sha256sum on the same file (from the page cache, best of 3).
#   tools/test-bench.sh build/windows tests/link/sha256_bench.sh build/windows [MiB]
set -euo pipefail
build=$(realpath "$1")
mib=${2:-1024}
bench="$build/tests/link/sha256_bench.exe"
[ -f "$bench" ] || { echo "build the windows preset first (missing $bench)" >&2; exit 1; }

dir=$(mktemp -d /tmp/vistrel-sha256-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
file="$dir/data.bin"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$file"
bytes=$(stat -c %s "$file")

best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  expected=$(sha256sum "$file" | cut -d' ' -f1)
  end=$(date +%s.%N)
  best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
done
sha256sum_mbs=$(awk -v n="$bytes" -v t="$best" 'BEGIN { printf "%.1f", n / t / 1e6 }')

wine "$bench" "Z:$file" 3 >"$dir/bench.raw" 2>&1
tr -d '\r' <"$dir/bench.raw" >"$dir/bench.txt"
cat "$dir/bench.txt"
printf 'sha256sum           %8.1f MB/s\n' "$sha256sum_mbs"

got=$(awk '/^digest/ {print $2}' "$dir/bench.txt")
file_mbs=$(awk '/^sha256File/ {print $2}' "$dir/bench.txt")
[ "$got" = "$expected" ] || { echo "digest differs from sha256sum: $got vs $expected" >&2; exit 1; }
printf 'file size %d MiB; sha256File / sha256sum = %.2f (goal 0.80)\n' "$mib" "$(awk -v a="$file_mbs" -v b="$sha256sum_mbs" 'BEGIN { print a / b }')"
