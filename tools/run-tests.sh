#!/usr/bin/env bash
# Builds everything and runs every test: the Windows programs under Wine, the portable code
# natively under ASan and UBSan, and each fuzzer for a bounded time. Run as root on Debian 12.
#   tools/run-tests.sh            all tests
#   VL_QUICK=1 tools/run-tests.sh skips tests labelled "long" and shortens fuzzing
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

tools/install-deps.sh || exit 1

step() { printf '\n==== %s\n' "$*"; }
failed=()

step "Build: windows"
cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" || exit 1
step "Build: host (ASan, UBSan)"
cmake --preset host >/dev/null && cmake --build --preset host -j "$jobs" || exit 1
step "Build: fuzzers"
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$jobs" || exit 1

label_args=()
fuzz_seconds=60
if [ "${VL_QUICK:-0}" = 1 ]; then
  label_args=(-LE long)
  fuzz_seconds=10
fi

step "Tests: host"
(cd build/host && ctest --output-on-failure -j "$jobs" "${label_args[@]}") || failed+=(host)

# The fuzzers run one core each beside the Wine tests, whose serial GUI and headset tests
# leave cores idle; their results are read once the Wine tests are done.
step "Fuzzing (${fuzz_seconds}s each, beside the Wine tests)"
fuzz_pids=()
fuzz_names=()
for fuzzer in build/fuzz/tests/*/*_fuzzer; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  seeds="$root/tests/fuzz/$name"
  echo "$name"
  (
    corpus=$(mktemp -d "/tmp/vistrel-$name.XXXXXX")
    [ -d "$seeds" ] && cp -r "$seeds/." "$corpus/"
    # Every crash found once is kept in the seeds folder, so it runs again as a regression input.
    "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -artifact_prefix="$seeds/" "$corpus" \
      >"build/fuzz/$name.log" 2>&1
    status=$?
    rm -rf "$corpus"
    exit $status
  ) &
  fuzz_pids+=($!)
  fuzz_names+=("$name")
done

step "Tests: windows (Wine)"
tools/test-bench.sh build/windows bash -c "cd build/windows && ctest --output-on-failure -j $jobs ${label_args[*]}" || failed+=(windows)

step "Fuzzing results"
for i in "${!fuzz_pids[@]}"; do
  name=${fuzz_names[$i]}
  if ! wait "${fuzz_pids[$i]}"; then
    tail -40 "build/fuzz/$name.log"
    failed+=("$name")
  else
    echo "$name: $(tail -1 "build/fuzz/$name.log")"
  fi
done

step "Summary"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test runs passed."
