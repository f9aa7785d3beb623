#!/usr/bin/env bash
# Media information, sample table and sample description atoms to start
# from, cut out of a small movie that ffmpeg makes (video, sound, time code
# and text tracks). The first byte of each seed picks how it is read: 0-4 a
# "minf", 5-9 an "stbl", 10-14 an "stsd", for the track kinds vide, soun,
# tmcd, text and meta in that order.
set -euo pipefail
out=$1
printf '\x0a\0\0\0\x10stsd\0\0\0\0\0\0\0\0' >"$out/empty-stsd"
command -v ffmpeg >/dev/null && command -v python3 >/dev/null || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '1\n00:00:00,000 --> 00:00:00,400\nHi\n' >"$work/s.srt"
ffmpeg -v error -y -f lavfi -i testsrc=size=32x32:rate=10:duration=0.5 \
  -f lavfi -i sine=sample_rate=8000:duration=0.5 -i "$work/s.srt" -map 0 -map 1 -map 2 \
  -c:v libx264 -c:a aac -c:s mov_text -tag:s text -timecode 00:00:01:00 "$work/m.mov" || exit 0
python3 - "$work/m.mov" "$out" <<'EOF' || true
import struct, sys
data = open(sys.argv[1], 'rb').read()
kinds = [b'vide', b'soun', b'tmcd', b'text', b'meta']

def children(start, end):
    while start + 8 <= end:
        size, code = struct.unpack('>I4s', data[start:start + 8])
        if size < 8 or start + size > end:
            return
        yield code, start, size
        start += size

def child(start, end, code):
    return next(((s, n) for c, s, n in children(start, end) if c == code), None)

moov = child(0, len(data), b'moov')
for code, start, size in children(moov[0] + 8, moov[0] + moov[1]):
    if code != b'trak':
        continue
    mdia = child(start + 8, start + size, b'mdia')
    hdlr = child(mdia[0] + 8, mdia[0] + mdia[1], b'hdlr')
    kind = data[hdlr[0] + 16:hdlr[0] + 20]
    if kind not in kinds:
        continue
    minf = child(mdia[0] + 8, mdia[0] + mdia[1], b'minf')
    stbl = child(minf[0] + 8, minf[0] + minf[1], b'stbl')
    stsd = child(stbl[0] + 8, stbl[0] + stbl[1], b'stsd')
    for base, (s, n) in ((0, minf), (5, stbl), (10, stsd)):
        name = '%s/%s-%s' % (sys.argv[2], kind.decode(), ['minf', 'stbl', 'stsd'][base // 5])
        open(name, 'wb').write(bytes([base + kinds.index(kind)]) + data[s:s + n])
EOF
