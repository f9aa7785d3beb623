#!/usr/bin/env bash
# Seeds for the probe report fuzzer: small clips and stills made by ffmpeg
# (a still's EXIF block written by exiftool) and camera movies with a
# telemetry track, each as ffprobe's JSON report, a NUL byte, and the file.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -nostdin -v error -y "$@"; }
ff -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.2 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -metadata creation_time=2016-05-04T10:00:00Z "$work/clip.mp4"
ff -f lavfi -i testsrc2=size=64x48:rate=30000/1001 -t 0.2 -c:v mjpeg "$work/clip.mov"
ff -f lavfi -i testsrc2=size=64x48 -frames:v 1 "$work/still.jpg"
exiftool -q -overwrite_original -DateTimeOriginal='2016:05:04 10:00:00' -ModifyDate='2015:01:02 03:04:05' "$work/still.jpg"
ff -f lavfi -i testsrc2=size=64x48 -frames:v 1 "$work/date-only.jpg"
exiftool -q -overwrite_original -ModifyDate='2015:01:02 03:04:05' "$work/date-only.jpg"
ff -f lavfi -i testsrc2=size=64x48 -frames:v 1 "$work/still.png"
# Camera movies whose telemetry track holds GPS fixes and stamps.
"$(dirname "$0")/../../../lib-telemetry/data/fuzz/telemetry_seeds.sh" "$work/telemetry"
for f in "$work"/*.* "$work"/telemetry/*.mov "$work"/telemetry/*.mp4; do
  [ -f "$f" ] || continue
  { ffprobe -v error -print_format json -show_format -show_streams "file:$f"; printf '\0'; cat "$f"; } \
    >"$out/$(basename "$f")"
done
# A report whose container bit rate is past what a record holds.
python3 - "$out/clip.mp4" "$out/clip-rate-past-range.mp4" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
report, file = data.split(b'\0', 1)
key = b'"bit_rate": "'
at = report.rindex(key) + len(key)
report = report[:at] + b'1.5e123' + report[report.index(b'"', at):]
open(sys.argv[2], 'wb').write(report + b'\0' + file)
PY
