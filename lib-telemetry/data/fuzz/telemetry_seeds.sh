#!/usr/bin/env bash
# Writes telemetry files into the folder given: raw camera telemetry streams
# and movies whose telemetry track ffmpeg wrote as subtitle cues (MOV with
# video, MP4, subtitle-only MOV), the cues overwritten with records.
set -euo pipefail
out=${1:?usage: telemetry_seeds.sh <folder>}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$out" "$work" <<'PY'
import os, struct, subprocess, sys
out, work = sys.argv[1], sys.argv[2]

def record(code, kind, size, repeat, data):
    data += b"\0" * ((4 - len(data) % 4) % 4)
    return code + kind + bytes([size]) + struct.pack(">H", repeat) + data

def text(code, t):
    return record(code, b"c", 1, len(t), t)

def sample(i):
    gps = b"".join(struct.pack(">lllll", 377000000 + k * 10, -1224000000 - k, 12000, 1500, 300) for k in range(18))
    accl = b"".join(struct.pack(">hhh", k, -k, 981) for k in range(20))
    body = (record(b"DVID", b"L", 4, 1, struct.pack(">L", 1)) + text(b"DVNM", b"Camera") +
            record(b"STRM", b"\0", 1, 0, b"") + text(b"STNM", b"GPS") + text(b"UNIT", b"deg") +
            record(b"SCAL", b"l", 4, 5, struct.pack(">lllll", 10000000, 10000000, 1000, 1000, 100)) +
            record(b"GPSU", b"U", 16, 1, b"160102030405.678") + record(b"GPSP", b"S", 2, 1, struct.pack(">H", 500 + 600 * (i % 2))) +
            record(b"GPS5", b"l", 20, 18, gps) + record(b"TYPE", b"c", 1, 3, b"lLs") +
            record(b"CMPX", b"?", 10, 2, b"\0\0\0\1\0\0\0\2\0\3" * 2) + record(b"ACCL", b"s", 6, 20, accl) +
            record(b"QQQQ", b"q", 4, 1, b"\0\1\x80\0") + record(b"DDDD", b"d", 8, 1, struct.pack(">d", 1.5)))
    return record(b"DEVC", b"\0", 1, len(body), body)

samples = [sample(i) for i in range(3)]
raw = b"".join(s + text(b"RMRK", b"second %d" % i) for i, s in enumerate(samples))
open(os.path.join(out, "raw.pvmf"), "wb").write(raw)
open(os.path.join(out, "truncated.pvmf"), "wb").write(raw[:len(raw) // 2])

srt = os.path.join(work, "cues.srt")
with open(srt, "w") as f:
    for i, s in enumerate(samples):
        f.write("%d\n00:00:%02d,000 --> 00:00:%02d,000\n%s\n\n" % (i + 1, i, i + 1, "x" * (len(s) - 2)))
for name, args in (("video.mov", ["-f", "lavfi", "-i", "testsrc=size=32x32:rate=2", "-i", srt, "-t", "3",
                                  "-map", "0", "-map", "1", "-c:v", "libx264"]),
                   ("video.mp4", ["-f", "lavfi", "-i", "testsrc=size=32x32:rate=2", "-i", srt, "-t", "3",
                                  "-map", "0", "-map", "1", "-c:v", "libx264"]),
                   ("cues.mov", ["-i", srt])):
    path = os.path.join(work, name)
    subprocess.run(["ffmpeg", "-v", "error", "-y"] + args + ["-c:s", "mov_text", "-metadata:s:s:0",
                    "handler_name=Kavro MET", path], check=True)
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "s:0", "-show_entries", "packet=pos",
                            "-of", "csv=p=0", path], check=True, capture_output=True, text=True).stdout.split()
    movie = bytearray(open(path, "rb").read())
    at = movie.find(b"hdlr")
    while at >= 0:
        if movie[at + 12:at + 16] in (b"text", b"sbtl"):
            movie[at + 12:at + 16] = b"meta"
        at = movie.find(b"hdlr", at + 1)
    for pos, s in zip(probe, samples):
        movie[int(pos):int(pos) + len(s)] = s
    open(os.path.join(out, name), "wb").write(bytes(movie))
PY
