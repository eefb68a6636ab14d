#!/usr/bin/env bash
# Runs as process 1 of the test headset's fresh network, mount, UTS and PID namespaces
# (started by headset-bench.sh): gives the headset its own /etc, /home, /root, /tmp, /run,
# /proc and /usr/local/bin, starts the hooks and sshd, then stays as the namespaces' holder
# until the bench closes the alive pipe (or ends in any way). Everything inside the headset
# ends with this process.
#   inside.sh STATE_DIR HEADSET_ADDRESS
set -euo pipefail
state=$1
address=$2
# This process's id as the PC side sees it (for nsenter), read while /proc is still the PC's.
read -r host_pid _ </proc/self/stat

# The state folder stays reachable at a fixed place even when it lies below a folder that
# is replaced next (a clone under /tmp or /home).
mount -t tmpfs -o mode=755 vistrel-run /run
h=/run/vistrel-headset
mkdir -p "$h" /run/sshd
mount --bind "$state" "$h"
for d in etc home root tmp; do
  mount --bind "$h/$d" "/$d"
done
mount --bind "$h/bin" /usr/local/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys 2>/dev/null || true
hostname steamdeck
echo "$host_pid" >"$h/run/holder.pid"

export VL_HEADSET_DIR=$h VL_HEADSET_ADDRESS=$address
for hook in "$h"/hooks.d/*; do
  [ -x "$hook" ] || continue
  "$hook" start
done

/usr/sbin/sshd -D -e -f /etc/ssh/sshd_config </dev/null >>"$h/log/sshd.log" 2>&1 &
echo $! >"$h/run/sshd.pid"
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/$address/22") 2>/dev/null; then
    touch "$h/run/ready"
    break
  fi
  kill -0 "$(cat "$h/run/sshd.pid")" || exit 1
  sleep 0.05
done
# Ends with the bench, even a killed one (the pipe's only writer is the bench), and with it
# every process of the headset.
trap 'exit 0' TERM
read -r _ <"$h/run/alive" || true
exit 0
