#!/usr/bin/env bash
# Runs one Windows program under Wine for ctest. Wine's background processes (services,
# explorer) inherit the standard handles and outlive the program, so the output goes
# through a file: a pipe to ctest would stay open until the wineserver exits.
out=$(mktemp /tmp/vistrel-wine-run.XXXXXX)
wine "$@" >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit "$status"
