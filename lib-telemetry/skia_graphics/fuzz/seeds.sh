#!/usr/bin/env bash
# Writes small pictures made by ffmpeg into the folder given: PNG with alpha,
# JPEG, lossless WebP, GIF, 32-bit and 8-bit BMP, ICO, and a WBMP.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
src="testsrc2=s=24x16,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*10'"
pic() { ffmpeg -v error -y -f lavfi -i "$src" -frames:v 1 "$@"; }
pic -pix_fmt rgba "$out/alpha.png"
pic -pix_fmt yuvj420p "$out/still.jpg"
pic -c:v libwebp -lossless 1 -pix_fmt bgra "$out/lossless.webp"
pic -pix_fmt pal8 "$out/palette.gif"
pic -pix_fmt bgra "$out/alpha.bmp"
pic -pix_fmt pal8 "$out/palette.bmp"
pic -pix_fmt bgra -f ico "$out/icon.ico"
# A wireless bitmap, 10 by 3: type 0, header 0, width, height, 2-byte rows.
printf '\x00\x00\x0a\x03\xff\xc0\x55\x40\x00\x00' > "$out/mono.wbmp"
