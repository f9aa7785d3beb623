#!/usr/bin/env python3
"""Reference model of the Lanczos family's outputs that ffmpeg has no pixel
format for, written from the pass rules: 8.8 fixed-point horizontal sums
into a 4:4:4 intermediate, vertical sums >> 8 clamped to 16 bits, then the
output packing. Taps come from lanczos_model.py.

usage: family_model.py KIND IN W H DW DH OUT
  yu64  YU64 in, YU64 out (each pair takes the even pixel's chroma)
  vuya  YU64 in, VUYA 4444 32f out (rows bottom-up)
  dpx0  NV12 in (chroma plane right after the luma), big-endian DPX0 out
"""
import struct
import sys

from lanczos_model import taps


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def table(src, dst, lobes=3):
    return [taps(src, dst, i, lobes) for i in range(dst)]


def horizontal(rows, luma_of, chroma_of, sw, chroma_w, dw, shift):
    """Per source row: a list of (Y, Cb, Cr) per output column."""
    lt, ct = table(sw, dw), table(chroma_w, dw)
    out = []
    for y in range(rows):
        row = []
        for i in range(dw):
            yl = sum(w * luma_of(y, j) for j, w in lt[i])
            cb = sum(w * chroma_of(y, j, 0) for j, w in ct[i])
            cr = sum(w * chroma_of(y, j, 1) for j, w in ct[i])
            row.append(tuple(clamp(s >> shift, 0, 65535) for s in (yl, cb, cr)))
        out.append(row)
    return out


def vertical(inter, sh, dh, dw):
    """Per output row: (Y, Cb, Cr) per column, 16-bit."""
    out = []
    for y in range(dh):
        if sh == dh:
            out.append(inter[y])
            continue
        t = taps(sh, dh, y)
        out.append([tuple(clamp(sum(w * inter[j][x][c] for j, w in t) >> 8, 0, 65535) for c in range(3))
                    for x in range(dw)])
    return out


def yu64_input(data, w, h):
    words = struct.unpack("<%dH" % (len(data) // 2), data)
    pitch = w * 2  # words per row

    def luma(y, x):
        return words[y * pitch + 2 * x]

    def chroma(y, p, k):  # k 0 Cb (word 3), 1 Cr (word 1)
        return words[y * pitch + 4 * p + (3 if k == 0 else 1)]

    return luma, chroma


def vuya(Y, Cb, Cr):
    y = Y / 65535.0
    u = Cb / 65535.0 - 0.5
    v = Cr / 65535.0 - 0.5
    return v * 1.1383928, u * 1.1383928, (y - 0.0627451) * 1.1643835


def main():
    kind, path, w, h, dw, dh, out_path = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:7]), sys.argv[7]
    data = open(path, "rb").read()
    out = bytearray()
    if kind in ("yu64", "vuya"):
        luma, chroma = yu64_input(data, w, h)
        inter = horizontal(h, luma, chroma, w, w // 2, dw, 8)
        rows = vertical(inter, h, dh, dw)
        if kind == "yu64":
            for row in rows:
                for q in range(dw // 2):
                    y0, cb, cr = row[2 * q]
                    out += struct.pack("<4H", y0, cr, row[2 * q + 1][0], cb)
        else:
            for row in reversed(rows):
                for Y, Cb, Cr in row:
                    out += struct.pack("<4f", *vuya(Y, Cb, Cr), 1.0)
    elif kind == "dpx0":
        cw = (w + 1) // 2

        def luma(y, x):
            return data[y * w + x]

        def chroma(y, p, k):
            return data[w * h + (y // 2) * w + 2 * p + k]

        inter = horizontal(h, luma, chroma, w, cw, dw, 0)
        gain, cr_r, cr_g, cb_g, cb_b = 9535, 13074, 6660, 3203, 16531
        for row in vertical(inter, h, dh, dw):
            for Y, Cb, Cr in row:
                t = (Y - 16 * 256) * gain
                cb, cr = Cb - 128 * 256, Cr - 128 * 256
                f = [(0 if v < 0 else 0xFFFF if v > 0x1FFFFFFF else v >> 13) >> 6
                     for v in (t + cr_r * cr, t - cr_g * cr - cb_g * cb, t + cb_b * cb)]
                out += struct.pack(">I", (f[0] << 22) | (f[1] << 12) | (f[2] << 2))
    else:
        sys.exit("unknown kind " + kind)
    open(out_path, "wb").write(out)


if __name__ == "__main__":
    main()
