#!/usr/bin/env bash
# Renders the PNG icon sizes from the hand-written SVG. The PNGs are committed, so only whoever
# changes the SVG needs this (rsvg-convert comes with the Debian package librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
id=io.github.zebrin.Zebrin
for size in 16 32 48 64 128 256; do
    mkdir -p "$here/icons/${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$here/icons/scalable/$id.svg" \
        -o "$here/icons/${size}x${size}/$id.png"
done
