#!/usr/bin/env bash
# Writes small hand-made intermediate-codec samples into $1: plain segments,
# a group start and two metadata chunks, and a chunk whose item is too long.
set -euo pipefail
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def seg(tag, value, words=0):
    return struct.pack('>hHHH', tag, value, 0, words)
def item(key, typ, data):
    b = key + struct.pack('<I', len(data) | ord(typ) << 24) + data
    return b + b'\0' * (-len(b) % 4)
def chunk(items, tag=0x4002):
    body = b''.join(items)
    return seg(tag, len(body) // 4, len(body) // 4) + body
two = (seg(1, 7) + seg(-5, 42) + seg(0x4010, 1) + b'\x09' * 4 + seg(0x2100, 0)
       + chunk([item(b'FIRM', 'c', b'HD9.01'), item(b'GAIN', 'f', b'abcd')])
       + chunk([item(b'LOOK', 'c', b'x' * 300), item(b'TMPC', 'S', b'xy')], 0x6000) + seg(0x12, 0))
open(out + '/two-chunks.bin', 'wb').write(two)
bad = bytearray(chunk([item(b'HUGE', 'c', b'abcd')]))
bad[12:15] = b'\xff\xff\xff'
open(out + '/long-item.bin', 'wb').write(bytes(bad))
open(out + '/short.bin', 'wb').write(seg(1, 1)[:6])
PY
