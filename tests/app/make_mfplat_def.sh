#!/usr/bin/env bash
# Writes the export list of the Media Foundation stand-in: every mfplat function LIBRARY imports.
#   make_mfplat_def.sh LIBRARY OUT.def
set -euo pipefail
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
names=$("$objdump" -p "$1" | awk 'tolower($0) ~ /dll name: mfplat.dll/ { f = 1; next } /DLL Name:/ { f = 0 } f && NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }')
{
  echo "LIBRARY mfplat.dll"
  echo "EXPORTS"
  for name in $names; do
    case $name in
      MFStartup) echo "  MFStartup=failedStartup" ;;
      MFShutdown) echo "  MFShutdown=quietShutdown" ;;
      *) echo "  $name=notImplemented" ;;
    esac
  done
} >"$2.tmp"
grep -q MFStartup "$2.tmp" || { echo "no mfplat imports in $1" >&2; exit 1; }
mv "$2.tmp" "$2"
