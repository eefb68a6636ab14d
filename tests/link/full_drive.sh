#!/usr/bin/env bash
# A 16 MiB drive that a download fills up: a tmpfs on DIR (needs root, as under the bench).
# Mounted in the machine's own namespace, where wineserver opens the files.
#   full_drive.sh mount DIR | full_drive.sh unmount DIR
set -euo pipefail
dir=$2
# Without root there is no drive; the tests that need one skip when its folder is missing.
if [ "$(id -u)" != 0 ]; then
  echo "full_drive: not root, so no full drive"
  exit 0
fi
# A run that was killed may have left its mount behind, even several on top of each other.
unmount_all() {
  while mountpoint -q "$dir"; do
    umount "$dir"
  done
}
case $1 in
  mount)
    mkdir -p "$dir"
    unmount_all
    mount -t tmpfs -o size=16m vistrel-full-drive "$dir"
    ;;
  unmount)
    if [ -d "$dir" ]; then
      unmount_all
      rmdir "$dir"
    fi
    ;;
  *)
    echo "usage: $0 mount|unmount DIR" >&2
    exit 2
    ;;
esac
