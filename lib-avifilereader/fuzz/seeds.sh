#!/usr/bin/env bash
# Writes a few small AVI files made by ffmpeg into the folder given.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
ff -f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=sample_rate=8000 -t 0.5 \
   -c:v mpeg4 -g 3 -c:a pcm_s16le "$out/mpeg4-pcm.avi"
ff -f lavfi -i testsrc=size=16x16:rate=5 -t 0.6 -c:v rawvideo -pix_fmt gray "$out/raw-video.avi"
ff -f lavfi -i sine=sample_rate=8000 -t 0.3 -c:a pcm_u8 -ac 2 "$out/pcm-only.avi"
ff -f lavfi -i testsrc=size=24x16:rate=8 -f lavfi -i sine=sample_rate=11025 -t 0.5 \
   -c:v mjpeg -c:a pcm_s16le "$out/mjpeg-pcm.avi"

# ffmpeg starts OpenDML parts only past 1 GiB, so a tiny two-part file with
# super and standard indexes is written by hand (every offset is fixed).
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
le64() { le32 "$1"; le32 0; }
zeros() { head -c "$1" /dev/zero; }
frame() { printf '00dc'; le32 16; printf "$1%.0s" {1..16}; }
{
  printf 'RIFF'; le32 684; printf 'AVI '
  printf 'LIST'; le32 524; printf 'hdrl'
  printf 'avih'; le32 56; le32 40000; zeros 12; le32 2; zeros 4; le32 1; zeros 4; le32 8; le32 8; zeros 16
  printf 'LIST'; le32 180; printf 'strl'
  printf 'strh'; le32 56; printf 'vidsFMP4'; zeros 12; le32 1; le32 25; zeros 4; le32 3; zeros 20
  printf 'strf'; le32 40; le32 40; le32 8; le32 8; le16 1; le16 24; printf 'FMP4'; zeros 20
  printf 'indx'; le32 56; le16 4; le16 0; le32 2; printf '00dc'; zeros 12
  le64 604; le32 48; le32 2; le64 740; le32 40; le32 1
  printf 'LIST'; le32 260; printf 'odml'; printf 'dmlh'; le32 248; le32 3; zeros 244
  printf 'LIST'; le32 100; printf 'movi'; frame a; frame b
  printf 'ix00'; le32 40; le16 2; le16 256; le32 2; printf '00dc'; le64 544; zeros 4
  le32 20; le32 16; le32 44; le32 $((16 | 1 << 31))
  printf 'idx1'; le32 32; printf '00dc'; le32 16; le32 4; le32 16; printf '00dc'; le32 0; le32 28; le32 16
  printf 'RIFF'; le32 80; printf 'AVIX'
  printf 'LIST'; le32 68; printf 'movi'; frame c
  printf 'ix00'; le32 32; le16 2; le16 256; le32 1; printf '00dc'; le64 704; zeros 4; le32 20; le32 16
} > "$out/opendml.avi"
