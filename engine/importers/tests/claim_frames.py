#!/usr/bin/env python3
"""Rewrites a movie whose movie atom follows its media data: the video
track's sample sizes become one uniform size (their average, or the size
they all share already) with a claimed count, and its sync-sample table
goes, as if every frame were a key frame. No chunk offset moves.

    claim_frames.py SOURCE TARGET COUNT
"""
import struct
import sys

CONTAINERS = {b'moov', b'trak', b'mdia', b'minf', b'stbl'}


def rewrite(atoms, count):
    out = b''
    at = 0
    while at + 8 <= len(atoms):
        size, kind = struct.unpack('>I4s', atoms[at:at + 8])
        body = atoms[at + 8:at + size]
        at += size
        if kind in CONTAINERS:
            body = rewrite(body, count)
        elif kind == b'stss':
            continue
        elif kind == b'stsz':
            uniform = struct.unpack('>I', body[4:8])[0]
            sizes = struct.unpack('>%dI' % (len(body) // 4 - 3), body[12:])
            size = uniform or sum(sizes) // max(len(sizes), 1)
            body = body[:4] + struct.pack('>II', size, count)
        out += struct.pack('>I4s', len(body) + 8, kind) + body
    return out


if __name__ == '__main__':
    source, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(source, 'rb') as f:
        movie = f.read()
    with open(target, 'wb') as f:
        f.write(rewrite(movie, count))
