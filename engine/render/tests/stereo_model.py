#!/usr/bin/env python3
"""An independent model of the stereo display conversions.

kernels OUT: writes cases for the row kernels, one record each:
  u32 display type, u32 pixel count, 4 position bytes, then the source rows
  (two, or four for free view) and the expected output row, 4 bytes a pixel.
  The model works pixel by pixel from the formulas; where the kernels round
  differently in their four- (eight-) pixel blocks than in the row's tail
  (free view), the model follows the block layout.
"""
import random
import struct
import sys

RED_CYAN, RED_CYAN_BW, OPTIMIZED = 0x20, 0x40, 0x80
AMBER_BLUE, AMBER_BLUE_BW, GREEN_MAGENTA, GREEN_MAGENTA_BW = 0x100, 0x200, 0x400, 0x800
ONION, DIFFERENCE, AVERAGE_ROWS, SIDE_BY_SIDE, FREE_VIEW = 0x2000, 0x4000, 0x8000, 0x10000, 0x20000

OPT = [[-44, -90, -2, 467, 513, 180], [387, 751, -18, -41, -39, -16], [-74, -116, 1256, -15, -22, -5]]

# Which colour channels come from the second source (0 red, 1 green, 2 blue).
SECOND = {
    RED_CYAN: {0}, RED_CYAN_BW: {0},
    AMBER_BLUE: {0, 1}, AMBER_BLUE_BW: {0, 1},
    GREEN_MAGENTA: {1}, GREEN_MAGENTA_BW: {1},
}


def grey(p, pos):
    return (5 * p[pos[0]] + 10 * p[pos[1]] + p[pos[2]]) // 16


# The test fills output rows with this byte; a position that two channels
# share leaves another byte unwritten.
UNTOUCHED = (0xA5,) * 4


def pixel_two(kind, f, s, pos):
    """One output pixel of a two-source kernel; writes in the order red,
    green, blue, alpha so that a later position wins."""
    o = list(UNTOUCHED)
    alpha = max(f[pos[3]], s[pos[3]])
    if kind in (RED_CYAN, AMBER_BLUE, GREEN_MAGENTA):
        for c in range(3):
            o[pos[c]] = s[pos[c]] if c in SECOND[kind] else f[pos[c]]
    elif kind in (RED_CYAN_BW, AMBER_BLUE_BW, GREEN_MAGENTA_BW):
        gf, gs = grey(f, pos), grey(s, pos)
        for c in range(3):
            o[pos[c]] = gs if c in SECOND[kind] else gf
    elif kind == OPTIMIZED:
        src = [f[pos[0]], f[pos[1]], f[pos[2]], s[pos[0]], s[pos[1]], s[pos[2]]]
        for c in range(3):
            v = sum(w * x for w, x in zip(OPT[c], src)) >> 10  # Python's >> floors
            o[pos[c]] = min(255, max(0, v))
    elif kind == ONION:
        for c in range(3):
            o[pos[c]] = f[pos[c]] // 2 + s[pos[c]] // 2
    elif kind == DIFFERENCE:
        for c in range(3):
            o[pos[c]] = 128 + f[pos[c]] // 2 - s[pos[c]] // 2
    elif kind == AVERAGE_ROWS:
        return [f[c] // 2 + s[c] // 2 for c in range(4)]
    o[pos[3]] = alpha
    return o


def px(row, i):
    return row[4 * i:4 * i + 4]


def kernel(kind, rows, n, pos):
    out = []
    if kind == SIDE_BY_SIDE:
        first, second = rows
        half = n // 2
        for src in (second, first):
            for k in range(half):
                a, b = px(src, 2 * k), px(src, 2 * k + 1)
                out += [a[c] // 2 + b[c] // 2 for c in range(4)]
        if n % 2:
            out += px(first, n - 1)
        return out
    if kind == FREE_VIEW:
        half = n // 2
        blocks = half // 4 * 4
        for upper, lower in ((rows[0], rows[1]), (rows[2], rows[3])):
            for k in range(half):
                u0, u1, l0, l1 = px(upper, 2 * k), px(upper, 2 * k + 1), px(lower, 2 * k), px(lower, 2 * k + 1)
                if k < blocks:
                    out += [(u0[c] // 2 + l0[c] // 2) // 2 + (u1[c] // 2 + l1[c] // 2) // 2 for c in range(4)]
                else:
                    out += [u0[c] // 4 + u1[c] // 4 + l0[c] // 4 + l1[c] // 4 for c in range(4)]
        if n % 2:
            u, l = px(rows[2], n - 1), px(rows[3], n - 1)
            out += [u[c] // 2 + l[c] // 2 for c in range(4)]
        return out
    first, second = rows
    for i in range(n):
        out += pixel_two(kind, px(first, i), px(second, i), pos)
    return out


def write_kernels(path):
    rng = random.Random(56)
    kinds = [RED_CYAN, RED_CYAN_BW, OPTIMIZED, AMBER_BLUE, AMBER_BLUE_BW, GREEN_MAGENTA, GREEN_MAGENTA_BW,
             ONION, DIFFERENCE, AVERAGE_ROWS, SIDE_BY_SIDE, FREE_VIEW]
    orders = [(2, 1, 0, 3), (0, 1, 2, 3), (3, 2, 1, 0), (1, 3, 0, 2), (0, 0, 1, 3), (2, 2, 2, 2)]
    with open(path, "wb") as f:
        for kind in kinds:
            for n in list(range(1, 38)) + [64, 101]:
                for pos in orders:
                    nrows = 4 if kind == FREE_VIEW else 2
                    rows = []
                    for _ in range(nrows):
                        # Extremes are likelier than in a uniform draw, to
                        # reach the clamps and the halving's edges.
                        rows.append([rng.choice((0, 1, 254, 255)) if rng.random() < 0.25 else rng.randrange(256)
                                     for _ in range(4 * n)])
                    f.write(struct.pack("<II4B", kind, n, *pos))
                    for r in rows:
                        f.write(bytes(r))
                    f.write(bytes(kernel(kind, rows, n, pos)))


if __name__ == "__main__":
    if sys.argv[1] == "kernels":
        write_kernels(sys.argv[2])
    else:
        raise SystemExit("usage: stereo_model.py kernels OUT")
