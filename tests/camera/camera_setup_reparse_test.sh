#!/usr/bin/env bash
# The setup program when the maker's folder under Program Files is a symbolic link: exit 5, and
# nothing created through the link or in the registry. Wine's API cannot make a link, but a
# Linux symbolic link inside drive_c reports itself as a reparse point.
#   camera_setup_reparse_test.sh SETUP_EXE
set -euo pipefail
setup=$1
drive=$WINEPREFIX/drive_c
maker="$drive/Program Files/Ambergale"
target=$drive/vistrel-reparse-target
key='HKLM\Software\Classes\CLSID\{BA973720-F5A4-4A28-BA72-0475957E8F10}'

cleanup() {
  rm -f "$maker"
  rm -rf "$target"
  wine reg delete "$key" /f /reg:64 >/dev/null 2>&1 || true
}
trap cleanup EXIT
cleanup
mkdir -p "$target"
ln -s "$target" "$maker"

status=0
wine "$setup" >/dev/null 2>&1 || status=$?
fail=0
if [ "$status" != 5 ]; then
  echo "FAIL: exit code $status, expected 5"
  fail=1
fi
if [ -n "$(ls -A "$target")" ]; then
  echo "FAIL: created through the link: $(ls -A "$target")"
  fail=1
fi
if wine reg query "$key\\InprocServer32" /reg:64 >/dev/null 2>&1; then
  echo "FAIL: the class key was written"
  fail=1
fi
[ $fail = 0 ] && echo "reparse point refused"
exit $fail
