#!/usr/bin/env bash
# Writes small MTS files made with ffmpeg into $1 as seeds for the MTS
# fuzz target: H.264 with AC-3, LPCM and MP2, 192- and 188-byte packets.
# A seed's first byte picks the packet size (odd: 192), as the target reads it.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
make() {  # name, packet-size byte, audio codec, muxer options...
  local name=$1 byte=$2 codec=$3
  shift 3
  ffmpeg -v error -y -f lavfi -i testsrc2=size=320x256:rate=25:duration=0.2 \
    -f lavfi -i sine=sample_rate=48000:duration=0.2 -ac 2 -c:a "$codec" \
    -c:v libx264 -preset ultrafast -x264-params aud=1 -f mpegts "$@" "$tmp/$name.ts"
  { printf "\\x$byte"; cat "$tmp/$name.ts"; } >"$out/$name"
}
make h264_ac3 01 ac3 -mpegts_m2ts_mode 1
make h264_lpcm 01 pcm_bluray -mpegts_m2ts_mode 1
make h264_mp2 00 mp2
