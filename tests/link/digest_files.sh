#!/usr/bin/env bash
# Test files for the SHA-256 tests, each with its reference digest from the system's sha256sum
# (the Windows test programs cannot run Linux programs under Wine).
#   digest_files.sh make DIR small|large
#   digest_files.sh remove DIR
set -euo pipefail
action=$1
dir=$2

case "$action" in
  make)
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$3" = small ]; then
      : >"$dir/empty.bin"
      head -c 65536 /dev/urandom >"$dir/one-block.bin"
      head -c 65537 /dev/urandom >"$dir/one-block-and-a-byte.bin"
      head -c $((3 * 65536)) /dev/urandom >"$dir/three-blocks.bin"
      head -c 1000 /dev/urandom >"$dir/short.bin"
    else
      # Not a multiple of the 64 KiB block, so the short last read is covered too.
      head -c $((300 * 1024 * 1024 + 12345)) /dev/urandom >"$dir/large.bin"
    fi
    for f in "$dir"/*.bin; do
      sha256sum "$f" | cut -d' ' -f1 >"$f.sha256"
    done
    ;;
  remove)
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 make DIR small|large | remove DIR" >&2
    exit 2
    ;;
esac
