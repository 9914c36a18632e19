#!/usr/bin/env bash
# Draws the launcher's splash images and icon with ImageMagick; the results are committed beside
# this script, so the build needs no ImageMagick. Run it again after changing the drawing:
#   bash resources/art/make-art.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

ORANGE='#F87206'       # the colour of the splash's progress bar
NAVY_TOP='#0E1A33'
NAVY_BOTTOM='#17395C'
INK='#FFFFFF'
MIST='#AFC3D9'
FONT=DejaVu-Sans
FONT_BOLD=DejaVu-Sans-Bold

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# splash OUT WIDTH HEIGHT SCALE: the splash at one scale (1 for 96 DPI, 2 for high DPI). The bottom
# rows stay a calm dark band: the progress bar is drawn over them.
splash() {
  local out=$1 w=$2 h=$3 s=$4
  local logo_x=$((40 * s)) logo_y=$((62 * s)) logo=$((92 * s)) r=$((18 * s))
  convert -size "${w}x${h}" xc: \
    -sparse-color Barycentric "0,0 $NAVY_TOP $((w - 1)),$((h - 1)) $NAVY_BOTTOM" \
    \( -size "${w}x${h}" xc:none -fill '#FFFFFF0D' \
       -draw "circle $((500 * s)),$((40 * s)) $((660 * s)),$((40 * s))" \
       -draw "circle $((560 * s)),$((230 * s)) $((640 * s)),$((230 * s))" \) -composite \
    -fill "$ORANGE" -draw "roundrectangle $logo_x,$logo_y $((logo_x + logo)),$((logo_y + logo)) $r,$r" \
    -stroke "$INK" -strokewidth $((11 * s)) -fill none -draw "stroke-linecap round stroke-linejoin round polyline $((logo_x + 22 * s)),$((logo_y + 48 * s)) $((logo_x + 40 * s)),$((logo_y + 66 * s)) $((logo_x + 71 * s)),$((logo_y + 28 * s))" \
    -stroke none \
    -font "$FONT_BOLD" -fill "$ORANGE" -pointsize $((15 * s)) -kerning $((4 * s)) \
    -draw "text $((152 * s)),$((80 * s)) 'QUORVEX'" \
    -font "$FONT_BOLD" -fill "$INK" -pointsize $((33 * s)) -kerning 0 \
    -draw "text $((150 * s)),$((122 * s)) 'StavrikTestRunner'" \
    -font "$FONT" -fill "$MIST" -pointsize $((14 * s)) \
    -draw "text $((152 * s)),$((150 * s)) 'Test runner for the .NET Framework'" \
    -fill '#FFFFFF22' -draw "rectangle $((40 * s)),$((196 * s)) $((w - 40 * s)),$((196 * s + s - 1))" \
    -font "$FONT" -fill "$MIST" -pointsize $((12 * s)) \
    -draw "text $((40 * s)),$((226 * s)) 'Starting…'" \
    -gravity SouthEast -draw "text $((40 * s)),$((46 * s)) '© Quorvex'" -gravity NorthWest \
    -fill '#0A1426' -draw "rectangle 0,$((h - 12 * s)) $((w - 1)),$((h - 1))" \
    -fill none -stroke '#FFFFFF30' -strokewidth 1 -draw "rectangle 0,0 $((w - 1)),$((h - 1))" \
    -alpha off -depth 8 -define png:color-type=2 -strip "$out"
}

# icon_image OUT SIZE: one square icon image with a transparent surround.
icon_image() {
  local out=$1 n=$2
  local pad r stroke
  if [ "$n" -ge 32 ]; then pad=1 r=6 stroke=4; else pad=0 r=3 stroke=2; fi
  local a=$pad b=$((n - 1 - pad))
  # Drawn at eight times the size and scaled down, so the edges are smooth at 16 and 32 pixels.
  local k=8 N=$((n * 8))
  convert -size "${N}x${N}" xc:none \
    -fill "$ORANGE" -draw "roundrectangle $((a * k)),$((a * k)) $((b * k + k - 1)),$((b * k + k - 1)) $((r * k)),$((r * k))" \
    -stroke "$INK" -strokewidth $((stroke * k)) -fill none \
    -draw "stroke-linecap round stroke-linejoin round polyline $((N * 24 / 100)),$((N * 52 / 100)) $((N * 43 / 100)),$((N * 71 / 100)) $((N * 77 / 100)),$((N * 31 / 100))" \
    -resize "${n}x${n}" "$out"
}

splash Splash.png 589 274 1
splash SplashHighDpi.png 1179 549 2

# The icon holds each size twice: 32 bits with alpha, and 8 bits with a palette and a mask.
# ImageMagick writes every icon image at 32 bits, so the .ico is put together here from the raw
# pixels: ImageMagick reduces the colours, the script below writes the bitmaps.
for n in 32 16; do
  icon_image "$work/$n.png" "$n"
  convert "$work/$n.png" -depth 8 "rgba:$work/$n.rgba"
  convert "$work/$n.png" -channel A -threshold 50% +channel -colors 255 -depth 8 "rgba:$work/$n-8.rgba"
done
python3 - "$work" Launcher.ico <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]

def mask_rows(alpha, n):
    # AND mask: 1 = transparent; rows of whole 32-bit words, bottom-up like the colour bitmap.
    stride = (n + 31) // 32 * 4
    rows = []
    for y in reversed(range(n)):
        row = bytearray(stride)
        for x in range(n):
            if alpha[y * n + x] < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
    return b"".join(rows)

def header(n, bits, colours):
    return struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, bits, 0, 0, 0, 0, colours, 0)

def image32(n):
    px = open(f"{work}/{n}.rgba", "rb").read()
    rows = [b"".join(bytes((px[i + 2], px[i + 1], px[i], px[i + 3])) for i in range((y * n) * 4, (y + 1) * n * 4, 4))
            for y in reversed(range(n))]
    return header(n, 32, 0) + b"".join(rows) + mask_rows(px[3::4], n)

def image8(n):
    px = open(f"{work}/{n}-8.rgba", "rb").read()
    alpha = px[3::4]
    # Palette entry 0 is what shows through the mask; every visible colour gets its own entry.
    palette = [(0, 0, 0)]
    index = {}
    pixels = bytearray()
    for i in range(n * n):
        if alpha[i] < 128:
            pixels.append(0)
            continue
        colour = tuple(px[4 * i:4 * i + 3])
        if colour not in index:
            index[colour] = len(palette)
            palette.append(colour)
        pixels.append(index[colour])
    assert len(palette) <= 256, f"{len(palette)} colours do not fit an 8-bit palette"
    palette += [(0, 0, 0)] * (256 - len(palette))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    rows = [bytes(pixels[y * n:(y + 1) * n]) for y in reversed(range(n))]
    return header(n, 8, 256) + table + b"".join(rows) + mask_rows(alpha, n)

images = [(32, 32, image32(32)), (32, 8, image8(32)), (16, 32, image32(16)), (16, 8, image8(16))]
data = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for n, bits, blob in images:
    data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, bits, len(blob), offset)
    offset += len(blob)
data += b"".join(blob for _, _, blob in images)
open(out, "wb").write(data)
PY

identify Splash.png SplashHighDpi.png Launcher.ico
