#!/usr/bin/env bash
# Reads the recording the sample window test finished at the end of the Windows session (raw
# video through the sink-writer stand-in): one video stream whose frames ffmpeg decodes
# without errors. The checked MP4 is removed.
#   check_window_sample.sh DIR
set -euo pipefail
mp4=$1/ended.mp4
[ -f "$mp4" ] || { echo "FAIL missing: $mp4"; exit 1; }
frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$mp4")
[ -n "$frames" ] && [ "$frames" -gt 0 ] || { echo "FAIL video frames: '$frames'"; exit 1; }
errors=$(ffmpeg -v error -nostdin -i "$mp4" -f null - 2>&1 | head -5)
[ -z "$errors" ] || { echo "FAIL decoding: $errors"; exit 1; }
# Uncompressed under Wine, so large: kept only when something was wrong with it.
rm -f "$mp4"
echo "window sample recording ok: $frames frames"
