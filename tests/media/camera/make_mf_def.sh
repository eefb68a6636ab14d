#!/usr/bin/env bash
# Writes the export list of the mf.dll stand-in: MFEnumDeviceSources of its own, every other
# export of Wine's mf.dll forwarded to the renamed copy FORWARD.dll beside it.
#   make_mf_def.sh WINE_MF_DLL FORWARD OUT.def
set -euo pipefail
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
names=$("$objdump" -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/ { f = 1; next } f && /^\s*$/ { f = 0 } f && $1 == "[" { print $3; next } f && $1 ~ /^\[/ { print $2 }')
{
  echo "LIBRARY mf.dll"
  echo "EXPORTS"
  echo "  MFEnumDeviceSources"
  for name in $names; do
    [ "$name" = MFEnumDeviceSources ] || echo "  $name=$2.$name"
  done
} >"$3.tmp"
grep -q "MFCreateMediaSession=$2.MFCreateMediaSession" "$3.tmp" || { echo "no mf exports in $1" >&2; exit 1; }
mv "$3.tmp" "$3"
