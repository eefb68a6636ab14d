#!/usr/bin/env bash
# nginx with the RTMP module on the PC side of the test headset's link, for one test run.
#   rtmp-server.sh start DIR PORT   listens on $VL_HEADSET_PC_ADDRESS:PORT, records into DIR
#   rtmp-server.sh stop DIR         ends that nginx (by its pid)
set -euo pipefail
dir=$2
case $1 in
  start)
    address=${VL_HEADSET_PC_ADDRESS:?run through tools/test-bench.sh with the test headset}
    # An nginx of an earlier start here (ctest --repeat) would keep the port: end it first.
    [ -f "$dir/server.pid" ] && kill "$(cat "$dir/server.pid")" 2>/dev/null && sleep 0.2
    rm -rf "$dir"
    mkdir -p "$dir/record"
    cat >"$dir/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections 64; }
rtmp {
  server {
    listen $address:$3;
    application live { live on; record all; record_path $dir/record; record_unique off; }
  }
}
CONF
    nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" </dev/null >>"$dir/error.log" 2>&1 &
    server=$!
    echo $server >"$dir/server.pid"
    for _ in $(seq 100); do
      # Only our own nginx counts: a stray one on this port would record elsewhere.
      kill -0 "$server" 2>/dev/null || break
      if ss -Hltnp src "$address:$3" | grep -q "pid=$server,"; then exit 0; fi
      sleep 0.05
    done
    echo "nginx did not start: $(cat "$dir/error.log")" >&2
    exit 1
    ;;
  stop)
    if [ -f "$dir/server.pid" ]; then
      kill "$(cat "$dir/server.pid")" 2>/dev/null || true
      rm -f "$dir/server.pid"
    fi
    ;;
esac
