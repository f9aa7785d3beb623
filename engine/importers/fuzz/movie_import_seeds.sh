#!/usr/bin/env bash
# Writes small clips into $1 as other tools make them (ffmpeg, GStreamer,
# mencoder): H.264 movies with and without B-frames (one of frames of uneven
# lengths), with AAC or PCM sound, MP4 with its movie atom first, MJPEG and
# H.264 AVI files with PCM, sound alone; then two hostile files: a movie
# whose uniform sample size claims 40,000,000 frames without a sync-sample
# table, and an OpenDML AVI whose standard index gives a frame of 2 GiB.
set -uo pipefail
out=$1
v=(-f lavfi -i testsrc=size=64x48:rate=15)
a=(-f lavfi -i sine=frequency=440:sample_rate=48000)
x=(-c:v libx264 -preset ultrafast -g 6 -pix_fmt yuv420p)
# A seed a tool cannot make is skipped.
ff() { ffmpeg -nostdin -v error -y "$@" || true; }
ff "${v[@]}" -t 0.5 "${x[@]}" -bf 0 "$out/h264.mov"
ff "${v[@]}" "${a[@]}" -t 0.5 "${x[@]}" -bf 2 -c:a aac -ac 2 "$out/bframes-aac.mov"
ff "${v[@]}" "${a[@]}" -t 0.2 "${x[@]}" -c:a pcm_s16le -ac 2 "$out/pcm.mov"
ff "${v[@]}" "${a[@]}" -t 0.5 "${x[@]}" -c:a aac -movflags +faststart "$out/faststart.mp4"
ff "${v[@]}" "${a[@]}" -t 0.2 -c:v mjpeg -c:a pcm_s16le -ac 2 "$out/mjpeg.avi"
ff "${v[@]}" -t 0.5 "${x[@]}" "$out/h264.avi"
# Frames of uneven lengths (2, 3, then 1 fifteenths of a second), B-frames.
ff "${v[@]}" -vf "setpts='if(lt(N,4),2*N,if(lt(N,7),8+3*(N-4),17+(N-7)))'" -frames:v 10 -fps_mode passthrough \
  "${x[@]}" -bf 2 "$out/uneven.mp4"
ff "${a[@]}" -t 0.1 -c:a pcm_s16le -ac 2 "$out/sound.mov"
gst() { timeout 60 gst-launch-1.0 -q "$@" >/dev/null 2>&1 || rm -f "${@: -1}"; }
if command -v gst-launch-1.0 >/dev/null; then
  gst videotestsrc num-buffers=8 ! video/x-raw,width=64,height=48,framerate=15/1 ! x264enc ! qtmux \
    ! filesink location="$out/gst-h264.mov"
  gst videotestsrc num-buffers=8 ! video/x-raw,width=64,height=48,framerate=15/1 ! jpegenc ! avimux \
    ! filesink location="$out/gst-mjpeg.avi"
fi
if command -v mencoder >/dev/null && [ -f "$out/mjpeg.avi" ]; then
  timeout 60 mencoder -really-quiet "$out/mjpeg.avi" -ovc copy -oac pcm -o "$out/mencoder.avi" >/dev/null 2>&1 ||
    rm -f "$out/mencoder.avi"
fi

# The movie: one uniform sample size claiming 40,000,000 frames and no
# sync-sample table.
[ -f "$out/h264.mov" ] &&
  python3 "$(dirname "$0")/../tests/claim_frames.py" "$out/h264.mov" "$out/claimed-frames.mov" 40000000
python3 - "$out" <<'PY' || true
import os, struct, sys
out = sys.argv[1]

# The AVI: one frame in movi, an idx1 that tells its true size, and an
# OpenDML super index whose one standard index gives it 2 GiB.
def chunk(code, data):
    return code + struct.pack('<I', len(data)) + data + (b'\0' if len(data) & 1 else b'')
def riff_list(kind, members, code=b'LIST'):
    return chunk(code, kind + members)
def build(ix00_at, frame_at):
    avih = chunk(b'avih', struct.pack('<10I', 40000, 0, 0, 0x10, 1, 0, 1, 0, 64, 48) + b'\0' * 16)
    strh = chunk(b'strh', b'vidsFMP4' + struct.pack('<IHHIIIIIIII', 0, 0, 0, 0, 1, 25, 0, 1, 0, 0, 0) + b'\0' * 8)
    strf = chunk(b'strf', struct.pack('<IiiHH4sIiiII', 40, 64, 48, 1, 24, b'FMP4', 0, 0, 0, 0, 0))
    indx = chunk(b'indx', struct.pack('<HBBI4s12x', 4, 0, 0, 1, b'00dc') + struct.pack('<QII', ix00_at, 32, 1))
    hdrl = riff_list(b'hdrl', avih + riff_list(b'strl', strh + strf + indx))
    frame = chunk(b'00dc', b'\0\0\1\xb6' + b'\x55' * 28)
    ix00 = chunk(b'ix00', struct.pack('<HBBI4sQ4x', 2, 0, 1, 1, b'00dc', 0) + struct.pack('<II', frame_at, 0x7FFFFFFF))
    movi = riff_list(b'movi', frame + ix00)
    idx1 = chunk(b'idx1', b'00dc' + struct.pack('<III', 0x10, 4, 32))
    body = b'AVI ' + hdrl + movi + idx1
    movi_at = 12 + len(hdrl)
    return b'RIFF' + struct.pack('<I', len(body)) + body, movi_at + 12 + 8, movi_at + 12 + len(frame)
_, frame_at, ix00_at = build(0, 0)
avi, _, _ = build(ix00_at, frame_at)
open(os.path.join(out, 'huge-frame.avi'), 'wb').write(avi)
PY
exit 0
