#!/usr/bin/env bash
# The test headset: a SteamOS stand-in in a network and a mount namespace of its own, reached
# from the PC side over a veth link, with OpenSSH's server on port 22 and the user "steamos",
# plus the loopback relay that the Windows stand-ins (ssh.exe, ssh-keygen.exe, adb.exe) use.
#   tools/headset/headset-bench.sh STATE_DIR COMMAND [ARG...]
# Runs COMMAND with the VL_HEADSET_* variables (tests/headset/README.md), then stops what it
# started (by pid) and removes the namespaces. Needs root. STATE_DIR is made anew each run.
set -euo pipefail
[ -n "${VL_BENCH_TRACE:-}" ] && { PS4='+ ${EPOCHREALTIME} '; set -x; }
here=$(dirname "$(realpath "$0")")
repo=$(realpath "$here/../..")
if [ $# -lt 2 ]; then
  echo "usage: $0 STATE_DIR COMMAND [ARG...]" >&2
  exit 2
fi
state=$(realpath -m "$1")
shift
if [ "$(id -u)" != 0 ]; then
  echo "headset-bench: the test headset needs root" >&2
  exit 1
fi
python=/usr/bin/python3
huid=1000
hgid=1000

log() { printf 'headset-bench: %s\n' "$*" >&2; }
# Most steps fail quietly under set -e: the failing one is named.
trap 'log "failed with $?: $BASH_COMMAND"' ERR

# One slot per running bench, held by a lock for the bench's lifetime; the slot number gives
# the names and the /30 taken from 198.18.0.0/15, so benches of several work trees coexist.
lockdir=/run/vistrel-headset
mkdir -p "$lockdir"
slot=""
for n in $(seq 0 255); do
  exec {lockfd}>"$lockdir/slot-$n.lock"
  if flock -n "$lockfd"; then
    slot=$n
    break
  fi
  exec {lockfd}>&-
done
if [ -z "$slot" ]; then
  log "no free slot (256 benches running?)"
  exit 1
fi
netns=vlhs$slot
veth_pc=vlhs${slot}pc
veth_hs=vlhs${slot}hs
pc_addr=198.18.$slot.1
hs_addr=198.18.$slot.2

# Every process whose network namespace is the given one (named by its /run/netns file).
ns_pids() {
  local ino
  ino=$(stat -L -c %i "/run/netns/$1" 2>/dev/null) || return 0
  find /proc/[0-9]*/ns/net -maxdepth 0 -lname "net:\[$ino\]" 2>/dev/null | cut -d/ -f3
}

# Ends everything inside the headset's namespaces (all of it was started by this bench or by
# the tests through its sshd and relay) and removes the link and the namespace.
remove_netns() {
  local pids tries=0
  pids=$(ns_pids "$netns")
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    while [ -n "$(ns_pids "$netns")" ] && [ $tries -lt 30 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    pids=$(ns_pids "$netns")
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  fi
  ip netns del "$netns" 2>/dev/null || true
  ip link del "$veth_pc" 2>/dev/null || true
}

# Waits up to 10 s for a started process to make its ready file; shows its logs if it fails.
await_start() {
  local what=$1 pid=$2 ready=$3
  shift 3
  for _ in $(seq 1 100); do
    [ -f "$ready" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  log "$what did not start:"
  cat "$@" >&2 2>/dev/null
  exit 1
}

relay_pid=""
holder_pid=""
command_pid=""
cleanup() {
  local status=$?
  set +e
  if [ -n "$command_pid" ]; then
    kill -TERM "$command_pid" 2>/dev/null
    wait "$command_pid" 2>/dev/null
  fi
  if [ -n "$relay_pid" ]; then
    kill -TERM "$relay_pid" 2>/dev/null
    wait "$relay_pid" 2>/dev/null
  fi
  if [ -n "$holder_pid" ]; then
    # The end of the alive pipe ends the headset's process 1 and with it the whole headset.
    exec {alive}>&-
    for _ in $(seq 1 50); do
      kill -0 "$holder_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  remove_netns
  [ -z "$holder_pid" ] || wait "$holder_pid" 2>/dev/null
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A slot whose lock was free may still hold what a killed bench left behind.
remove_netns

# --- The headset's files, all inside STATE_DIR --------------------------------------------
case "$state" in
  /|/etc|/home|/root|/tmp|/usr|/var|/run) log "refusing state folder $state"; exit 1 ;;
esac
if [ -e "$state" ]; then
  if [ ! -f "$state/.vistrel-headset" ]; then
    log "$state exists and is not a test headset folder"
    exit 1
  fi
  rm -rf "$state"
fi
mkdir -p "$state"/{run,log,client,root,tmp,bin,empty,env.d,home/steamos/.ssh}
touch "$state/.vistrel-headset"
chmod 1777 "$state/tmp"
chmod 700 "$state/root"

# The machine's /etc without its secrets (password hashes, host keys, TLS keys).
tar -C / -cf - --exclude=etc/shadow --exclude=etc/shadow- --exclude=etc/gshadow \
  --exclude=etc/gshadow- --exclude='etc/ssh/ssh_host_*' --exclude=etc/ssl/private etc |
  tar -C "$state" -xf -
etc=$state/etc
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
hash=$(printf '%s' "$password" | openssl passwd -6 -stdin)
awk -F: -v u=$huid '$1 != "steamos" && $3 != u' /etc/passwd >"$etc/passwd"
echo "steamos:x:$huid:$hgid:SteamOS:/home/steamos:/bin/bash" >>"$etc/passwd"
awk -F: -v g=$hgid '$1 != "steamos" && $3 != g' /etc/group >"$etc/group"
echo "steamos:x:$hgid:" >>"$etc/group"
awk -F: -v h="$hash" '{ print $1 ":" ($1 == "steamos" ? h : "*") ":19000:0:99999:7:::" }' \
  "$etc/passwd" >"$etc/shadow"
awk -F: '{ print $1 ":*::" }' "$etc/group" >"$etc/gshadow"
chown root:shadow "$etc/shadow" "$etc/gshadow"
chmod 640 "$etc/shadow" "$etc/gshadow"
echo steamdeck >"$etc/hostname"

rm -f "$etc/os-release"
cat >"$etc/os-release" <<'OSR'
NAME="SteamOS"
PRETTY_NAME="SteamOS"
VERSION_CODENAME=holo
ID=steamos
ID_LIKE=arch
VARIANT_ID=vr
HOME_URL="https://www.steampowered.com/"
OSR

mkdir -p "$etc/vistrel"
cat >"$etc/vistrel/ffmpeg.env" <<'FFE'
# Read by the headset's ffmpeg wrapper (bash syntax).
VL_FAKE_VIDEO_SIZE=1280x720
VL_FAKE_VIDEO_SOURCE=testsrc2
FFE

# Programs first on the headset's PATH (its /usr/local/bin).
cp -a "$here/bin/." "$state/bin/"
mkdir -p "$state/hooks.d"
cp -a "$here/hooks.d/." "$state/hooks.d/"

# OpenSSH server with a host key made for this run, and the key pair the tests log in with.
ssh-keygen -q -t ed25519 -N '' -C vistrel-test-headset -f "$etc/ssh/vistrel_host_ed25519_key"
ssh-keygen -q -t ed25519 -N '' -C vistrel-test-bench -f "$state/client/id_ed25519"
echo "$hs_addr $(cat "$etc/ssh/vistrel_host_ed25519_key.pub")" >"$state/client/known_hosts"
rm -rf "$etc/ssh/sshd_config.d"
cat >"$etc/ssh/sshd_config" <<SSHD
Port 22
ListenAddress $hs_addr
AddressFamily inet
HostKey /etc/ssh/vistrel_host_ed25519_key
PidFile none
UsePAM no
PermitRootLogin no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile .ssh/authorized_keys
StrictModes yes
UseDNS no
MaxStartups 200
MaxSessions 64
PrintMotd no
PrintLastLog no
X11Forwarding no
AllowTcpForwarding no
PermitUserEnvironment no
Subsystem sftp /usr/lib/openssh/sftp-server
SSHD
cp "$state/client/id_ed25519.pub" "$state/home/steamos/.ssh/authorized_keys"
chmod 700 "$state/home/steamos/.ssh"
chmod 600 "$state/home/steamos/.ssh/authorized_keys"
chmod 755 "$state/home/steamos"
chown -R $huid:$hgid "$state/home/steamos"

# Commands for the PC side: one runs its arguments inside the headset as root, one is ssh
# to the headset as steamos with the bench's key.
cat >"$state/exec" <<EXEC
#!/bin/sh
# Runs its arguments inside the test headset's namespaces, as root.
exec nsenter -t "\$(cat '$state/run/holder.pid')" -m -n -u -p -- "\$@"
EXEC
cat >"$state/ssh" <<SSHW
#!/bin/sh
# ssh to the test headset as steamos with the bench's key; the arguments are the command.
exec /usr/bin/ssh -F /dev/null -T -4 -o BatchMode=yes -o IdentitiesOnly=yes \\
  -o IdentityAgent=none -i '$state/client/id_ed25519' -o UserKnownHostsFile='$state/client/known_hosts' \\
  -o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=yes -o ConnectTimeout=10 \\
  -o LogLevel=ERROR -p 22 -l steamos $hs_addr "\$@"
SSHW
chmod 755 "$state/exec" "$state/ssh"

# Hooks of later test areas (RTMP server, flatpak stand-in, ...): "prepare" runs here on
# the PC side, "start" inside the headset (see tests/headset/README.md).
export VL_HEADSET_DIR=$state VL_HEADSET_ADDRESS=$hs_addr VL_HEADSET_PC_ADDRESS=$pc_addr
for hook in "$state"/hooks.d/*; do
  [ -x "$hook" ] || continue
  "$hook" prepare
done

# --- The network namespace and its link -----------------------------------------------------
ip netns add "$netns"
ip link add "$veth_pc" type veth peer name "$veth_hs"
ip link set "$veth_hs" netns "$netns"
sysctl -q -w "net.ipv6.conf.$veth_pc.disable_ipv6=1" || true
ip addr add "$pc_addr/30" dev "$veth_pc"
ip link set "$veth_pc" up
ip -n "$netns" link set lo up
ip -n "$netns" link set "$veth_hs" name eth0
ip -n "$netns" addr add "$hs_addr/30" dev eth0
ip -n "$netns" link set eth0 up

# --- Inside: mounts, hooks and sshd (the holder keeps the mount namespace) ------------------
# The headset holds the read end of the alive pipe; the bench alone holds the write end.
mkfifo "$state/run/alive"
exec {alive}<>"$state/run/alive"
nsenter --net="/run/netns/$netns" unshare --mount --uts --pid --fork --kill-child=TERM --propagation private -- \
  bash "$here/inside.sh" "$state" "$hs_addr" </dev/null >"$state/log/inside.log" 2>&1 {lockfd}>&- {alive}>&- &
holder_pid=$!
await_start "the headset" "$holder_pid" "$state/run/ready" "$state/log/inside.log" "$state/log/sshd.log"

# --- The relay for the Windows stand-ins (loopback, with a per-run token) -------------------
# Its ssh must not see the machine user's own keys: a private mount hides their ~/.ssh.
user_home=$(getent passwd "$(id -u)" | cut -d: -f6)
unshare --mount --propagation private -- bash -c '
  if [ -d "$1/.ssh" ]; then mount --bind "$2" "$1/.ssh"; fi
  shift 2
  exec "$@"' relay "$user_home" "$state/empty" \
  "$python" "$repo/tools/standins/relay.py" --state "$state" --home "$user_home" \
  </dev/null >"$state/log/relay.log" 2>&1 {lockfd}>&- {alive}>&- &
relay_pid=$!
await_start "the relay" "$relay_pid" "$state/relay.txt" "$state/log/relay.log"

winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
{
  for pair in \
    VL_HEADSET_DIR="$state" \
    VL_HEADSET_ADDRESS="$hs_addr" \
    VL_HEADSET_PC_ADDRESS="$pc_addr" \
    VL_HEADSET_SSH_PORT=22 \
    VL_HEADSET_USER=steamos \
    VL_HEADSET_PASSWORD="$password" \
    VL_HEADSET_UID="$huid" \
    VL_HEADSET_GID="$hgid" \
    VL_HEADSET_HOME="$state/home/steamos" \
    VL_HEADSET_HOME_WIN="$(winpath "$state/home/steamos")" \
    VL_HEADSET_ETC="$etc" \
    VL_HEADSET_BIN="$state/bin" \
    VL_HEADSET_FFMPEG_ENV="$etc/vistrel/ffmpeg.env" \
    VL_HEADSET_KEY="$state/client/id_ed25519" \
    VL_HEADSET_KEY_WIN="$(winpath "$state/client/id_ed25519")" \
    VL_HEADSET_KNOWN_HOSTS="$state/client/known_hosts" \
    VL_HEADSET_KNOWN_HOSTS_WIN="$(winpath "$state/client/known_hosts")" \
    VL_HEADSET_EXEC="$state/exec" \
    VL_HEADSET_SSH="$state/ssh" \
    VL_HEADSET_NETNS="$netns"; do
    printf '%s=%q\n' "${pair%%=*}" "${pair#*=}"
  done
} >"$state/env"
for f in "$state"/env.d/*.env; do
  [ -f "$f" ] && cat "$f" >>"$state/env"
done
set -a
# shellcheck disable=SC1091
. "$state/env"
set +a

# In the background, so a signal to the bench reaches its trap (which ends the command too).
"$@" {lockfd}>&- {alive}>&- &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=""
exit "$status"
