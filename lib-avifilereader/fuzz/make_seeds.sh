#!/usr/bin/env bash
# Writes a few small AVI files made by ffmpeg into the folder given.
set -euo pipefail
out=${1:?usage: make_seeds.sh <folder>}
mkdir -p "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
ff -f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=sample_rate=8000 -t 0.5 \
   -c:v mpeg4 -g 3 -c:a pcm_s16le "$out/mpeg4-pcm.avi"
ff -f lavfi -i testsrc=size=16x16:rate=5 -t 0.6 -c:v rawvideo -pix_fmt gray "$out/raw-video.avi"
ff -f lavfi -i sine=sample_rate=8000 -t 0.3 -c:a pcm_u8 -ac 2 "$out/pcm-only.avi"
ff -f lavfi -i testsrc=size=24x16:rate=8 -f lavfi -i sine=sample_rate=11025 -t 0.5 \
   -c:v mjpeg -c:a pcm_s16le "$out/mjpeg-pcm.avi"
