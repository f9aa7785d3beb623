#!/usr/bin/env bash
# Writes small pictures made by ffmpeg into the folder given: PNG with alpha,
# JPEG, lossless WebP, GIF, 32-bit and 8-bit BMP, ICO (bitmap and PNG entries,
# and one claiming impossible PNG sides), and a WBMP.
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
pic -pix_fmt rgba -c:v png -f ico "$out/png.ico"
# An icon whose one entry claims a PNG of 0xBCBCBCBC by 0xD2FF00FC pixels.
printf '\x00\x00\x01\x00\x01\x00\x18\x10\x00\x00\x01\x00\x20\x00\x66\x06\x00\x00\x16\x00\x00\x00' > "$out/claimed.ico"
printf '\x89PNG\r\n\x1a\n\x00\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xbc\xd2\xff\x00\xfc' >> "$out/claimed.ico"
# A wireless bitmap, 10 by 3: type 0, header 0, width, height, 2-byte rows.
printf '\x00\x00\x0a\x03\xff\xc0\x55\x40\x00\x00' > "$out/mono.wbmp"
