#!/usr/bin/env bash
# Draws the sample product's splash images and icon with ImageMagick; the results are committed
# beside this script. Run it again after changing the drawing: bash samples/art/make-art.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

TEAL_TOP='#0B3B3C'
TEAL_BOTTOM='#146B63'
AMBER='#F2B134'
INK='#FFFFFF'
MIST='#BFE3DC'
FONT=DejaVu-Sans
FONT_BOLD=DejaVu-Sans-Bold

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# splash OUT WIDTH HEIGHT SCALE: the bottom rows stay a calm band, the launcher's bar runs there.
splash() {
  local out=$1 w=$2 h=$3 s=$4
  local x=$((40 * s)) y=$((60 * s)) page_w=$((74 * s)) page_h=$((96 * s))
  convert -size "${w}x${h}" xc: \
    -sparse-color Barycentric "0,0 $TEAL_TOP $((w - 1)),$((h - 1)) $TEAL_BOTTOM" \
    -fill "$INK" -draw "roundrectangle $x,$y $((x + page_w)),$((y + page_h)) $((8 * s)),$((8 * s))" \
    -fill "$AMBER" -draw "rectangle $((x + 14 * s)),$((y + 22 * s)) $((x + 60 * s)),$((y + 28 * s))" \
    -fill "$TEAL_BOTTOM" -draw "rectangle $((x + 14 * s)),$((y + 42 * s)) $((x + 60 * s)),$((y + 46 * s))" \
    -draw "rectangle $((x + 14 * s)),$((y + 56 * s)) $((x + 52 * s)),$((y + 60 * s))" \
    -draw "rectangle $((x + 14 * s)),$((y + 70 * s)) $((x + 56 * s)),$((y + 74 * s))" \
    -font "$FONT_BOLD" -fill "$AMBER" -pointsize $((15 * s)) -kerning $((4 * s)) \
    -draw "text $((150 * s)),$((82 * s)) 'QUORVEX SAMPLE'" \
    -font "$FONT_BOLD" -fill "$INK" -pointsize $((33 * s)) -kerning 0 \
    -draw "text $((148 * s)),$((124 * s)) 'Content Viewer'" \
    -font "$FONT" -fill "$MIST" -pointsize $((14 * s)) \
    -draw "text $((150 * s)),$((152 * s)) 'The text files of a packed product'" \
    -font "$FONT" -fill "$MIST" -pointsize $((12 * s)) \
    -draw "text $((40 * s)),$((226 * s)) 'Starting…'" \
    -fill '#072A2B' -draw "rectangle 0,$((h - 12 * s)) $((w - 1)),$((h - 1))" \
    -alpha off -depth 8 -define png:color-type=2 -strip "$out"
}

# icon_image OUT SIZE: a page with lines, drawn large and scaled down for smooth edges.
icon_image() {
  local out=$1 n=$2 k=8
  local N=$((n * k))
  convert -size "${N}x${N}" xc:none \
    -fill "$TEAL_BOTTOM" -draw "roundrectangle $((N * 12 / 100)),$((N * 4 / 100)) $((N * 88 / 100)),$((N * 96 / 100)) $((N * 12 / 100)),$((N * 12 / 100))" \
    -fill "$AMBER" -draw "rectangle $((N * 26 / 100)),$((N * 22 / 100)) $((N * 74 / 100)),$((N * 32 / 100))" \
    -fill "$INK" -draw "rectangle $((N * 26 / 100)),$((N * 46 / 100)) $((N * 74 / 100)),$((N * 54 / 100))" \
    -draw "rectangle $((N * 26 / 100)),$((N * 66 / 100)) $((N * 62 / 100)),$((N * 74 / 100))" \
    -resize "${n}x${n}" "$out"
}

splash Splash.png 589 274 1
splash SplashHighDpi.png 1179 549 2
for n in 16 32 48; do
  icon_image "$work/icon$n.png" "$n"
done
convert "$work/icon16.png" "$work/icon32.png" "$work/icon48.png" ContentViewer.ico
