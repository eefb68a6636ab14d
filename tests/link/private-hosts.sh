#!/usr/bin/env bash
# Runs a command in a mount namespace of its own whose /etc/hosts holds only the test names and
# whose name service reads that file alone, so no test name ever reaches a DNS server.
#   tests/link/private-hosts.sh COMMAND [ARG...]
set -euo pipefail
dir=$(mktemp -d /tmp/vistrel-hosts.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/hosts" <<'HOSTS'
127.0.0.1 localhost
::1 ip6-localhost ip6-loopback
fd00::5 headset-v6
127.0.0.9 multi
198.18.200.9 multi
127.0.0.7 frame-test
HOSTS
printf 'hosts: files\n' >"$dir/nsswitch.conf"
export VL_PRIVATE_HOSTS=1
unshare -m bash -c 'mount --bind "$1/hosts" /etc/hosts && mount --bind "$1/nsswitch.conf" /etc/nsswitch.conf && shift && exec "$@"' \
  private-hosts "$dir" "$@"
