#!/usr/bin/env bash
# Renders the icon images from orvanta.svg (needs imagemagick). Rerun after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 32 16; do
    convert -background none -density 384 orvanta.svg -resize ${size}x${size} -depth 8 -strip icon128_${size}.png
done
convert -background none -density 384 orvanta.svg -resize 32x32 -depth 8 -strip icon130_32.png
# The Windows icon resources 128 and 130 of orvanta.exe.
convert icon128_48.png icon128_32.png icon128_16.png icon128.ico
convert icon130_32.png icon130.ico
