#!/usr/bin/env bash
# Small movie files made with ffmpeg: QuickTime and MP4, movie atom first and
# last, B-frames, AAC and PCM audio, time code, text and a telemetry track.
set -uo pipefail
out=$1
v=(-f lavfi -i testsrc=size=64x48:rate=15)
a=(-f lavfi -i sine=frequency=440:sample_rate=8000)
x=(-c:v libx264 -preset ultrafast -g 6 -bf 2 -pix_fmt yuv420p)
# A seed ffmpeg cannot make is skipped.
ff() { ffmpeg -nostdin -v error -y "$@" || true; }
ff "${v[@]}" "${a[@]}" -t 0.5 "${x[@]}" -c:a aac -ac 1 "$out/aac.mov"
ff "${v[@]}" "${a[@]}" -t 0.5 "${x[@]}" -c:a aac -ac 1 -movflags +faststart "$out/faststart.mp4"
ff "${v[@]}" "${a[@]}" -t 0.5 "${x[@]}" -c:a pcm_s16le -ac 1 "$out/pcm.mov"
# PCM of every sound description version ffmpeg writes: 0 (16-bit), 1 with a
# wave atom (24- and 32-bit, float), 5.1.
for c in pcm_s16be pcm_s24le pcm_s32le pcm_f32le; do
  ff "${a[@]}" -t 0.3 -ac 2 -c:a $c "$out/$c.mov"
done
ff "${a[@]}" -t 0.3 -ac 6 -c:a pcm_s16le "$out/pcm51.mov"
# Malformed sound descriptions: no channels, no sample size, no bytes per
# frame, and sizes near 32 bits. Offsets are from the data format code.
patch() {
  python3 - "$@" <<'PY' || true
import struct, sys
src, dst, code, at, width, value = sys.argv[1:7]
data = bytearray(open(src, 'rb').read())
f = data.find(code.encode(), data.find(b'stsd'))
if f < 0:
    sys.exit(0)
fmt = '>H' if width == '2' else '>I'
struct.pack_into(fmt, data, f + int(at), int(value, 0))
open(dst, 'wb').write(data)
PY
}
if [ -f "$out/pcm.mov" ]; then
  patch "$out/pcm.mov" "$out/pcm-no-channels.mov" sowt 20 2 0
  patch "$out/pcm.mov" "$out/pcm-no-bits.mov" sowt 22 2 0
  patch "$out/pcm.mov" "$out/pcm-huge-channels.mov" sowt 20 2 0xFFFF
fi
if [ -f "$out/pcm_s24le.mov" ]; then
  patch "$out/pcm_s24le.mov" "$out/in24-no-frame.mov" in24 40 4 0
  patch "$out/pcm_s24le.mov" "$out/in24-huge-frame.mov" in24 40 4 0xFFFFFFFF
fi
ff "${v[@]}" -t 0.5 "${x[@]}" -timecode 01:00:00:00 "$out/timecode.mov"
printf '1\n00:00:00,000 --> 00:00:00,400\nAB\n\n' >"$out/cue.srt"
ff "${v[@]}" -i "$out/cue.srt" -t 0.5 -map 0 -map 1 "${x[@]}" -c:s mov_text \
  -metadata:s:s:0 handler_name="Kavro MET" "$out/text.mov"
rm -f "$out/cue.srt"
# The subtitle track turned into the camera's telemetry track.
[ -f "$out/text.mov" ] && LC_ALL=C sed 's/mhlrtext/mhlrmeta/g' "$out/text.mov" >"$out/telemetry.mov"
exit 0
