#!/usr/bin/env bash
# H.264 elementary streams made with ffmpeg and libx264: B-frames, none, all
# intra, and a stream with several slices per frame.
set -uo pipefail
out=$1
v=(-f lavfi -i testsrc=size=64x48:rate=15 -t 0.6 -c:v libx264 -preset ultrafast -pix_fmt yuv420p)
ff() { ffmpeg -nostdin -v error -y "$@" || true; }
ff "${v[@]}" -bf 3 -g 5 -f h264 "$out/bframes.h264"
ff "${v[@]}" -bf 0 -f h264 "$out/nobframes.h264"
ff "${v[@]}" -g 1 -f h264 "$out/intra.h264"
ff "${v[@]}" -x264-params slices=2 -f h264 "$out/slices.h264"
exit 0
