#!/usr/bin/env bash
# The test headset's ffmpeg wrapper: exactly which arguments reach the real ffmpeg.
#   ffmpeg_wrapper_test.sh WRAPPER
set -uo pipefail
wrapper=$1
work=$(mktemp -d /tmp/vistrel-ffmpeg-wrapper.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' >"$work/echo-args"
chmod +x "$work/echo-args"
failures=0
passed=0

# check NAME EXPECTED_LINES -- ARGS...: the real ffmpeg gets EXPECTED_LINES, one argument each.
check() {
  local name=$1 expected=$2 actual
  shift 3
  actual=$(VL_FAKE_FFMPEG_REAL="$work/echo-args" VL_FAKE_VIDEO_SIZE=${size:-} "$wrapper" "$@")
  if [ "$actual" = "$expected" ]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
    printf 'FAILED %s\n--- expected\n%s\n--- actual\n%s\n' "$name" "$expected" "$actual"
  fi
}

game=alsa_loopback_device.stereo.alsa_output.platform-sound.HiFi__Speaker__sink.monitor
mic=alsa_loopback_device.alsa_input.platform-sound.HiFi__Mic__source

check "plain arguments pass untouched" "$(printf '%s\n' -hide_banner -i 'in put.ts' -c copy -f mpegts 'udp://198.18.0.1:5000?pkt_size=1316')" -- \
  -hide_banner -i 'in put.ts' -c copy -f mpegts 'udp://198.18.0.1:5000?pkt_size=1316'

check "picture and two sources" "$(printf '%s\n' -hide_banner -loglevel error -thread_queue_size 64 \
  -re -f lavfi -i testsrc2=size=1280x720:rate=20 \
  -thread_queue_size 1024 -re -f lavfi -i 'sine=frequency=440:sample_rate=24000,aformat=channel_layouts=mono' \
  -thread_queue_size 1024 -re -f lavfi -i 'sine=frequency=660:sample_rate=48000,aformat=channel_layouts=stereo' \
  -filter_complex '[1:a]volume=0.350000[game];[2:a]volume=0.650000[mic];[game][mic]amix=inputs=2[a]' \
  -map 0:v -map '[a]' -vf 'format=bgr0,scale=-2:min(ih\,720)' -f mpegts pipe:1)" -- \
  -hide_banner -loglevel error -device /dev/dri/card0 -framerate 20 -f kmsgrab -thread_queue_size 64 -i - \
  -f pulse -thread_queue_size 1024 -sample_rate 24000 -channels 1 -i "$game" \
  -f pulse -thread_queue_size 1024 -i "$mic" \
  -filter_complex '[1:a]volume=0.350000[game];[2:a]volume=0.650000[mic];[game][mic]amix=inputs=2[a]' \
  -map 0:v -map '[a]' -vf 'hwdownload,format=bgr0,scale=-2:min(ih\,720)' -f mpegts pipe:1

size=640x360 check "size from the settings, default rate" "$(printf '%s\n' -re -f lavfi -i testsrc2=size=640x360:rate=30 -an out.ts)" -- \
  -f kmsgrab -i - -an out.ts

check "other lavfi inputs stay" "$(printf '%s\n' -f lavfi -i anullsrc=r=48000:cl=stereo -re -f lavfi -i testsrc2=size=1280x720:rate=30 x.ts)" -- \
  -f lavfi -i anullsrc=r=48000:cl=stereo -f kmsgrab -i - x.ts

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
