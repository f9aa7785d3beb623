#!/usr/bin/env bash
# Writes camera stills into $1: ffmpeg stills (colour, grey, 4:2:2) with
# EXIF written by exiftool in both byte orders, and stills whose screennail
# lies in APP2 parts or behind an MPF segment, assembled around ffmpeg bytes;
# cjpeg's progressive and arithmetic-coded stills.
set -euo pipefail
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ffmpeg -v error -y -f lavfi -i testsrc=size=96x64 -frames:v 1 -q:v 3 "$out/colour.jpg"
ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 -q:v 3 -pix_fmt gray "$out/grey.jpg"
ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 -q:v 3 -pix_fmt yuvj422p "$out/422.jpg"
ffmpeg -v error -y -f lavfi -i testsrc=size=48x32 -frames:v 1 -q:v 3 "$tmp/nail.jpg"
ffmpeg -v error -y -f lavfi -i testsrc=size=40x24 -frames:v 1 -pix_fmt rgb24 "$tmp/source.ppm"
cjpeg -progressive -outfile "$out/progressive.jpg" "$tmp/source.ppm"
cjpeg -arithmetic -progressive -outfile "$out/arithmetic.jpg" "$tmp/source.ppm"
for order in MM II; do
  cp "$out/colour.jpg" "$out/exif_$order.jpg"
  exiftool -q -overwrite_original -all= -ExifByteOrder=$order -Make="Kavro" -Model=ZEPH3 -Software="ZP3.02.00" \
    -ModifyDate="2024:05:06 07:08:09" -ImageDescription="seed" -GPSLatitude=1.5 -GPSLatitudeRef=S \
    -GPSLongitude=2.5 -GPSLongitudeRef=W -FocalLengthIn35mmFormat=24 -ExifImageWidth=96 "$out/exif_$order.jpg"
done
python3 - "$out" "$tmp/nail.jpg" <<'PY'
import struct, sys
out, nail_path = sys.argv[1], sys.argv[2]
main = open(out + "/colour.jpg", "rb").read()
nail = open(nail_path, "rb").read()
def exif(software):
    make, soft = b"Kavro\0", software + b"\0"
    note = bytes([8, 1]) + struct.pack("<II", 0x80012122, 0x3609)
    # IFD0: Make, Software, Exif pointer; Exif IFD: MakerNote.
    ifd0 = 8
    exif_ifd = ifd0 + 2 + 3 * 12 + 4
    data = exif_ifd + 2 + 12 + 4
    entries = struct.pack(">H", 3)
    entries += struct.pack(">HHII", 271, 2, len(make), data)
    entries += struct.pack(">HHII", 305, 2, len(soft), data + len(make))
    entries += struct.pack(">HHII", 34665, 4, 1, exif_ifd) + struct.pack(">I", 0)
    entries += struct.pack(">H", 1) + struct.pack(">HHII", 37500, 7, len(note), data + len(make) + len(soft))
    entries += struct.pack(">I", 0)
    tiff = b"MM\0*" + struct.pack(">I", ifd0) + entries + make + soft + note
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body
parts = b"".join(b"\xff\xe2" + struct.pack(">H", len(nail[i:i + 500]) + 2) + nail[i:i + 500]
                 for i in range(0, len(nail), 500))
# APP2 parts need a full 64 KiB step after them: pad the still with a comment.
pad = b"\xff\xfe" + struct.pack(">H", 65535) + bytes(65533)
open(out + "/app2.jpg", "wb").write(main[:2] + exif(b"ZP3.02.00") + parts + pad + main[2:])
mpf = b"\xff\xe2" + struct.pack(">H", 90) + b"MPF\0" + bytes(84)
still = bytearray(main[:2] + exif(b"ZP4.01.00") + mpf + main[2:])
at = 2 + len(exif(b"ZP4.01.00")) + 86
still[at:at + 4] = struct.pack(">I", len(still))
open(out + "/mpf.jpg", "wb").write(bytes(still) + nail)
PY
