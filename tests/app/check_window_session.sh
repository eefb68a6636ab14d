#!/usr/bin/env bash
# Reads the recordings the window test left (its test picture through the sink-writer
# stand-in): each MP4 has one 1280x720 video stream that ffmpeg decodes without errors, at least
# a second long; the screenshot is a 1280x720 PNG. The checked MP4s are removed.
#   check_window_session.sh DIR
set -euo pipefail
dir=$1
for name in dialog verb closed ended; do
  mp4=$dir/$name.mp4
  [ -f "$mp4" ] || { echo "FAIL missing: $mp4"; exit 1; }
  video=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 "$mp4")
  [ "$video" = "1280,720" ] || { echo "FAIL $name video: $video"; exit 1; }
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4")
  awk -v d="$duration" 'BEGIN { exit !(d >= 1.0) }' || { echo "FAIL $name duration: $duration"; exit 1; }
  errors=$(ffmpeg -v error -nostdin -i "$mp4" -f null - 2>&1 | head -5)
  [ -z "$errors" ] || { echo "FAIL $name decoding: $errors"; exit 1; }
done
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$dir/shot.png")
[ "$size" = "1280,720" ] || { echo "FAIL shot.png: $size"; exit 1; }
# Uncompressed under Wine, so large: kept only when something was wrong with them.
for name in dialog verb closed ended; do rm -f "$dir/$name.mp4"; done
echo "window session recordings ok"
