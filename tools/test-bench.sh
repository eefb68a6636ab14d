#!/usr/bin/env bash
# The whole test bench around a command: the test headset (tools/headset/headset-bench.sh,
# as root; VL_NO_HEADSET=1 leaves it out) and the Wine environment.
#   tools/test-bench.sh BUILD_DIR COMMAND [ARG...]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "$1")
shift
if [ "${VL_NO_HEADSET:-0}" = 1 ] || [ "$(id -u)" != 0 ]; then
  [ "${VL_NO_HEADSET:-0}" = 1 ] || echo "test-bench: not root, so no test headset" >&2
  exec "$here/wine-bench.sh" "$build" "$@"
fi
exec "$here/headset/headset-bench.sh" "$build/headset" "$here/wine-bench.sh" "$build" "$@"
