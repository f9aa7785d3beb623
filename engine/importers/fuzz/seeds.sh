#!/usr/bin/env bash
# Writes a small JPEG and PNG still into $1.
set -euo pipefail
out=$1
ffmpeg -v error -y -f lavfi -i testsrc=size=64x36 -frames:v 1 -update 1 "$out/still.jpg"
ffmpeg -v error -y -f lavfi -i testsrc=size=64x36 -frames:v 1 -update 1 "$out/still.png"
