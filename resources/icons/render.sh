#!/usr/bin/env bash
# Renders the icon images from orvanta.svg (needs librsvg2-bin and imagemagick). Rerun after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
render() { rsvg-convert -w "$1" -h "$1" orvanta.svg | convert png:- -depth 8 -strip "$2"; }
# The windows' icons; the doubled sizes serve screens scaled by 2.
for size in 96 48 32 16; do
    render $size icon128_$size.png
done
for size in 64 32; do
    render $size icon130_$size.png
done
# The desktop's icon theme (hicolor); the SVG itself is installed as the scalable one.
for size in 16 24 32 48 64 128 256; do
    mkdir -p ../../desktop/icons/${size}x${size}
    render $size ../../desktop/icons/${size}x${size}/orvanta.png
done
# The Windows icon resources 128 and 130 of orvanta.exe.
convert icon128_48.png icon128_32.png icon128_16.png icon128.ico
convert icon130_32.png icon130.ico
