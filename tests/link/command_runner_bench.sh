#!/usr/bin/env bash
# runCommand's file mode under Wine against Linux ssh straight into a file, for one file of the
# test headset (best of 2 each, alternating); also plain blocking reads of the same child's
# pipe under Wine, the most any reader of that pipe gets.
#   tools/test-bench.sh build/windows tests/link/command_runner_bench.sh build/windows [MiB]
set -euo pipefail
build=$(realpath "$1")
mib=${2:-512}
bench="$build/tests/link/command_runner_bench.exe"
[ -f "$bench" ] || { echo "build the windows preset first (missing $bench)" >&2; exit 1; }
[ -n "${VL_HEADSET_SSH:-}" ] || { echo "no test headset: run through tools/test-bench.sh as root" >&2; exit 1; }

dir=$(mktemp -d /tmp/vistrel-runner-bench.XXXXXX)
remote=/home/steamos/vl-runner-bench.bin
trap 'rm -rf "$dir"; "$VL_HEADSET_SSH" "rm -f $remote" || true' EXIT
bytes=$((mib * 1024 * 1024))
"$VL_HEADSET_SSH" "head -c $bytes /dev/urandom >$remote"
expected=$("$VL_HEADSET_SSH" "sha256sum $remote" | cut -d' ' -f1)

now() { date +%s.%N; }
best_ssh=
best_runner=
best_raw=
for round in 1 2; do
  start=$(now)
  "$VL_HEADSET_SSH" "cat $remote" >"$dir/plain.bin"
  end=$(now)
  best_ssh=$(awk -v s="$start" -v e="$end" -v b="$best_ssh" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')

  wine "$bench" "$remote" "Z:$dir/runner.bin" >"$dir/bench.raw" 2>&1 || { cat "$dir/bench.raw"; exit 1; }
  tr -d '\r' <"$dir/bench.raw" >"$dir/bench.txt"
  cat "$dir/bench.txt"
  t=$(awk '/^runCommand/ {print $4}' "$dir/bench.txt")
  best_runner=$(awk -v t="$t" -v b="$best_runner" 'BEGIN { print (b == "" || t < b) ? t : b }')

  wine "$bench" --raw "$remote" "Z:$dir/raw.bin" >"$dir/raw.raw" 2>&1 || { cat "$dir/raw.raw"; exit 1; }
  tr -d '\r' <"$dir/raw.raw" >"$dir/raw.txt"
  cat "$dir/raw.txt"
  t=$(awk '/^blockingRead/ {print $4}' "$dir/raw.txt")
  best_raw=$(awk -v t="$t" -v b="$best_raw" 'BEGIN { print (b == "" || t < b) ? t : b }')

  for f in plain runner raw; do
    got=$(sha256sum "$dir/$f.bin" | cut -d' ' -f1)
    [ "$got" = "$expected" ] || { echo "$f copy differs from the headset's file" >&2; exit 1; }
  done
  rm -f "$dir/plain.bin" "$dir/runner.bin" "$dir/raw.bin"
done

ssh_mbs=$(awk -v n="$bytes" -v t="$best_ssh" 'BEGIN { printf "%.1f", n / t / 1e6 }')
runner_mbs=$(awk -v n="$bytes" -v t="$best_runner" 'BEGIN { printf "%.1f", n / t / 1e6 }')
printf 'file %d MiB\n' "$mib"
printf 'ssh into a file      %8.1f MB/s (%.2f s)\n' "$ssh_mbs" "$best_ssh"
printf 'runCommand file mode %8.1f MB/s (%.2f s)\n' "$runner_mbs" "$best_runner"
raw_mbs=$(awk -v n="$bytes" -v t="$best_raw" 'BEGIN { printf "%.1f", n / t / 1e6 }')
printf 'blocking pipe reads  %8.1f MB/s (%.2f s)\n' "$raw_mbs" "$best_raw"
printf 'runCommand / ssh = %.2f (goal 0.80)\n' "$(awk -v a="$runner_mbs" -v b="$ssh_mbs" 'BEGIN { print a / b }')"
printf 'runCommand / blocking pipe reads = %.2f\n' "$(awk -v a="$runner_mbs" -v b="$raw_mbs" 'BEGIN { print a / b }')"
