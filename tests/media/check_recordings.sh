#!/usr/bin/env bash
# Checks the MP4 files the Windows recording tests left in each DIR with ffprobe and ffmpeg: for every
# NAME.expect there, the file it names must show exactly the streams and packet times listed,
# its video frames must decode to NAME.rgb (24-bit RGB; when there is one) and its audio must
# decode cleanly. A times line "increasing" (video: "increasing-from-0") stands for any times
# that rise strictly (from 0).
#   check_recordings.sh DIR...
set -uo pipefail
status=0
shopt -s nullglob
expects=()
for dir in "$@"; do
  found=("$dir"/*.expect)
  if [ ${#found[@]} -eq 0 ]; then
    echo "no recordings to check in $dir"
    exit 1
  fi
  expects+=("${found[@]}")
done
for expect in "${expects[@]}"; do
  dir=$(dirname "$expect")
  name=${expect%.expect}
  relative=$(sed -n 's/^file //p' "$expect")
  file="$dir/$relative"
  probe=$(ffprobe -v error -show_streams -show_packets -show_data -of compact "$file") || {
    echo "FAIL $file: ffprobe cannot read it"; status=1; continue; }
  # One summary in the order the test writes its expectations.
  actual=$(printf '%s\n' "$probe" | awk -v file="$relative" -F'|' '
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
  # Times the test could not know exactly: only their order is compared.
  for type in video audio; do
    if grep -qx "$type pts increasing\(-from-0\)\?" "$expect"; then
      token=$(sed -n "s/^$type pts //p" "$expect")
      actual=$(printf '%s\n' "$actual" | awk -v type="$type" -v token="$token" '
        $1 == type && $2 == "pts" {
          ok = NF > 2 && (token != "increasing-from-0" || $3 == 0)
          for (i = 4; i <= NF; i++) if ($i + 0 <= $(i - 1) + 0) ok = 0
          if (ok) $0 = type " pts " token
        }
        { print }')
    fi
  done
  if [ "$actual" != "$(cat "$expect")" ]; then
    echo "FAIL $file:"
    diff <(cat "$expect") <(printf '%s\n' "$actual") | sed 's/^/  /'
    status=1
    continue
  fi
  frames="$name.decoded.rgb"
  # Every stored frame once, in order (setpts: times 1 apart may round together otherwise).
  if [ -f "$name.rgb" ] && { ! ffmpeg -v error -xerror -i "$file" -map 0:v -vf setpts=N -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y "$frames" ||
     ! cmp -s "$frames" "$name.rgb" ; }; then
    echo "FAIL $file: the video frames differ from $(basename "$name").rgb"
    status=1
    continue
  fi
  if [ ! -f "$name.rgb" ] && ! ffmpeg -v error -xerror -i "$file" -map 0:v -f null - ; then
    echo "FAIL $file: the video does not decode"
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
