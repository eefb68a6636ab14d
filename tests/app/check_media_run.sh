#!/usr/bin/env bash
# Reads what "Vistrel.exe --media-test" wrote, on the Linux side: an MP4 with 1280x720 video and
# AAC audio that ffmpeg decodes without errors, and a 1280x720 PNG. (Under Wine the video is
# uncompressed: the sink-writer stand-in of tests/media stores frames as they are; Windows
# encodes H.264.)   check_media_run.sh DIR
set -euo pipefail
dir=$1
mp4=$dir/demo.mp4
streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 "$mp4" | sort | tr '\n' ' ')
case $streams in
  "aac,audio h264,video,1280,720 " | "aac,audio rawvideo,video,1280,720 ") ;;
  *) echo "FAIL streams: $streams"; exit 1 ;;
esac
errors=$(ffmpeg -v error -nostdin -i "$mp4" -f null - 2>&1 | head -5)
[ -z "$errors" ] || { echo "FAIL decoding: $errors"; exit 1; }
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$mp4.png")
[ "$size" = "1280,720" ] || { echo "FAIL png: $size"; exit 1; }
echo "media run ok"
