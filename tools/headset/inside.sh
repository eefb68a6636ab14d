#!/usr/bin/env bash
# Runs inside the test headset's fresh network, mount and UTS namespaces (started by
# headset-bench.sh): gives the headset its own /etc, /home, /root, /tmp, /run and
# /usr/local/bin, starts the hooks and sshd, then stays as the namespaces' holder.
#   inside.sh STATE_DIR HEADSET_ADDRESS BENCH_PID
set -euo pipefail
state=$1
address=$2
bench=$3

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
mount -t sysfs sysfs /sys 2>/dev/null || true
hostname steamdeck
echo $$ >"$h/run/holder.pid"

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
# Ends with the bench, even a killed one: the daemons of the headset go with it (a later
# bench on the same slot removes whatever else is left).
stop() {
  local f
  for f in "$h"/run/*.pid; do
    [ -f "$f" ] && [ "$f" != "$h/run/holder.pid" ] && kill -TERM "$(cat "$f")" 2>/dev/null
  done
  exit 0
}
trap stop TERM
while kill -0 "$bench" 2>/dev/null; do
  sleep 1 &
  wait $! || true
done
stop
