#!/usr/bin/env bash
# Checks the MP4 files a Windows recording test left in DIR with ffprobe and ffmpeg: for every
# NAME.expect there, the file it names must show exactly the streams and packet times listed,
# its video frames must decode to NAME.rgb (24-bit RGB) and its audio must decode cleanly.
#   check_recordings.sh DIR
set -uo pipefail
dir=$1
status=0
shopt -s nullglob
expects=("$dir"/*.expect)
if [ ${#expects[@]} -eq 0 ]; then
  echo "no recordings to check in $dir"
  exit 1
fi
for expect in "${expects[@]}"; do
  name=${expect%.expect}
  file="$dir/$(sed -n 's/^file //p' "$expect")"
  probe=$(ffprobe -v error -show_streams -show_packets -show_data -of compact "$file") || {
    echo "FAIL $file: ffprobe cannot read it"; status=1; continue; }
  # One summary in the order the test writes its expectations.
  actual=$(printf '%s\n' "$probe" | awk -v file="$(basename "$file")" -F'|' '
    function field(name,   i) {
      for (i = 2; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2)
      return ""
    }
    $1 == "packet" { pts[field("codec_type")] = pts[field("codec_type")] " " field("pts") }
    $1 == "stream" {
      type = field("codec_type")
      if (type == "video") line["video"] = "video " field("codec_name") " " field("width") "x" field("height")
      if (type == "audio") {
        extra = field("extradata"); sub(/^\\n[0-9a-f]+: /, "", extra); sub(/ .*/, "", extra)
        line["audio"] = "audio " field("codec_name") " " field("sample_rate") " " field("channels") " extradata " extra
      }
    }
    END {
      print "file " file
      for (t = 0; t < 2; t++) {
        type = t == 0 ? "video" : "audio"
        if (type in line) { print line[type]; print type " pts" pts[type] }
      }
    }')
  if [ "$actual" != "$(cat "$expect")" ]; then
    echo "FAIL $file:"
    diff <(cat "$expect") <(printf '%s\n' "$actual") | sed 's/^/  /'
    status=1
    continue
  fi
  frames="$name.decoded.rgb"
  # Every stored frame once, in order (setpts: times 1 apart may round together otherwise).
  if ! ffmpeg -v error -xerror -i "$file" -map 0:v -vf setpts=N -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y "$frames" ||
     ! cmp -s "$frames" "$name.rgb"; then
    echo "FAIL $file: the video frames differ from $(basename "$name").rgb"
    status=1
    continue
  fi
  if grep -q '^audio ' "$expect" && ! ffmpeg -v error -xerror -i "$file" -map 0:a -f null - ; then
    echo "FAIL $file: the audio does not decode"
    status=1
    continue
  fi
  echo "ok   $(basename "$file")"
done
exit $status
