#!/usr/bin/env bash
# Builds Vistrel for Windows and lays out the program folder a user copies to Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
cmake --build --preset windows --target dist
echo
echo "Program folder: $(pwd)/dist/Vistrel-x64  (zip: $(pwd)/dist/Vistrel-x64.zip)"
ls -l dist/Vistrel-x64
