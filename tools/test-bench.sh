#!/usr/bin/env bash
# The whole test bench around a command: the Wine environment, and the test headset when
# the bench has one. tools/test-bench.sh BUILD_DIR COMMAND [ARG...]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
exec "$here/wine-bench.sh" "$@"
