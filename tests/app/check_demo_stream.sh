#!/usr/bin/env bash
# The sample stream beside the program: H.264 without B-frames (the player paces units in
# decode order by their times), 150 pictures of 1280x720, and AAC audio.
set -euo pipefail
stream=$1
types=$(ffprobe -v error -select_streams v:0 -show_entries frame=pict_type -of csv=p=0 "$stream" | tr -d ', ' | grep -v "^$" | sort | uniq -c)
echo "$types"
if grep -q B <<<"$types"; then
  echo "demo.ts has B-frames" >&2
  exit 1
fi
count=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames,width,height,has_b_frames -of csv=p=0 "$stream" | grep -v "^$" | head -n 1)
[ "$count" = "1280,720,0,150" ] || { echo "unexpected video: $count" >&2; exit 1; }
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$stream" | grep -v "^$" | head -n 1)
[ "$audio" = aac ] || { echo "unexpected audio: $audio" >&2; exit 1; }
