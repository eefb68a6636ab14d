#!/usr/bin/env bash
# Times a headset recording from RECORD_STOP to VL_RECORDED on the test headset, for a short and
# a long one (as root, from the repository):
#   tests/session/record-stop-bench.sh [SHORT_SECONDS [LONG_SECONDS]]    defaults 3 and 60
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target record_stop_bench >/dev/null
state=$(mktemp -d /tmp/vistrel-record-stop.XXXXXX)
trap 'rm -rf "$state"' EXIT
VL_SOURCE_DIR=${VL_SOURCE_DIR:-$PWD} tools/headset/headset-bench.sh "$state/headset" \
  build/bench/tests/session/record_stop_bench "$@"
