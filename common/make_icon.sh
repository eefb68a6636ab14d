#!/usr/bin/env bash
# Draws the application icon with ImageMagick and writes it as a .ico of seven images:
# the logo's four corner brackets, like a viewfinder, around a camera lens, on a dark tile.
#   make_icon.sh OUTPUT.ico WORK_DIR
set -euo pipefail
out=$1
work=$2
mkdir -p "$work"
convert=${CONVERT:-convert}

sizes=(16 20 24 32 48 64 256)
teal='#54C2A8'
tile='#0E2A2E'
lens='#E1E5EC'
pngs=()
for size in "${sizes[@]}"; do
  # The design is drawn in a 48-unit box; u converts units to pixels.
  u() { awk -v v="$1" -v s="$size" 'BEGIN { printf "%.2f", v * s / 48 }'; }
  # Thin strokes vanish at small sizes: at least 1.6 pixels.
  stroke=$(awk -v s="$size" 'BEGIN { w = 4 * s / 48; if (w < 1.6) w = 1.6; printf "%.2f", w }')
  ring=$(awk -v s="$size" 'BEGIN { w = 3 * s / 48; if (w < 1.3) w = 1.3; printf "%.2f", w }')
  lo=$(u 9) hi=$(u 39) arm=$(u 11)
  a=$(awk -v l="$lo" -v a="$arm" 'BEGIN { printf "%.2f", l + a }')
  b=$(awk -v h="$hi" -v a="$arm" 'BEGIN { printf "%.2f", h - a }')
  c=$(u 24) r=$(u 7.5) p=$(u 3)
  png=$work/icon-$size.png
  "$convert" -size "${size}x${size}" xc:none \
    -fill "$tile" -stroke none -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $(u 9),$(u 9)" \
    -fill none -stroke "$teal" -strokewidth "$stroke" -draw "stroke-linecap round stroke-linejoin round \
      polyline $lo,$a $lo,$lo $a,$lo \
      polyline $b,$lo $hi,$lo $hi,$a \
      polyline $lo,$b $lo,$hi $a,$hi \
      polyline $b,$hi $hi,$hi $hi,$b" \
    -stroke "$lens" -strokewidth "$ring" -draw "circle $c,$c $(awk -v c="$c" -v r="$r" 'BEGIN { printf "%.2f", c + r }'),$c" \
    -fill "$teal" -stroke none -draw "circle $c,$c $(awk -v c="$c" -v p="$p" 'BEGIN { printf "%.2f", c + p }'),$c" \
    -define png:color-type=6 "PNG32:$png"
  pngs+=("$png")
done
"$convert" "${pngs[@]}" "$out.tmp.ico"
mv "$out.tmp.ico" "$out"
