#!/usr/bin/env python3
"""A model of the stereo filter's shader (types 56 to 67).

stereo_filter_model.py LEFT RIGHT PREFIX W H: reads the left view (the
filter's input) and the right view (its background) as W x H RGBA 8-bit
rows, row 0 first (texture coordinate y = row + 0.5), and writes the
filter's output for each code 56 to 67 to PREFIX<code> as RGBA 8-bit, each
sample clamped and rounded to the nearest step. Textures are sampled at pixel centres with nearest
filtering, as rectangle textures are.
"""
import sys

OPT = [[-44, -90, -2, 467, 513, 180], [387, 751, -18, -41, -39, -16], [-74, -116, 1256, -15, -22, -5]]


def lum(p):
    return p[0] * 0.3 + p[1] * 0.59 + p[2] * 0.11


def shader(left_path, right_path, out_path, w, h, code):
    def read(path):
        b = open(path, "rb").read()
        return [tuple(v / 255.0 for v in b[4 * i:4 * i + 4]) for i in range(w * h)]

    left, right = read(left_path), read(right_path)

    def at(img, x, y):
        # A rectangle texture sampled at (x, y) with nearest filtering.
        xi = min(w - 1, max(0, int(x // 1)))
        yi = min(h - 1, max(0, int(y // 1)))
        return img[yi * w + xi]

    w_opt = [[float("%f" % (v / 1024.0)) for v in row] for row in OPT]
    out = []
    for y in range(h):
        for x in range(w):
            tx, ty = x + 0.5, y + 0.5
            L = at(left, tx, ty)
            R = at(right, tx, ty)
            a = max(L[3], R[3])
            if code == 56:
                rgb = (L[0], R[1], R[2])
            elif code == 57:
                rgb = (lum(L), lum(R), lum(R))
            elif code == 58:
                src = (L[0], L[1], L[2], R[0], R[1], R[2])
                rgb = tuple(sum(wv * s for wv, s in zip(row, src)) for row in w_opt)
            elif code == 59:
                rgb = (R[0], R[1], L[2])
            elif code == 60:
                rgb = (lum(R), lum(R), lum(L))
            elif code == 61:
                rgb = (R[0], L[1], R[2])
            elif code == 62:
                rgb = (lum(R), lum(L), lum(R))
            elif code == 63:
                P = L if int(ty) % 2 == 1 else R
                rgb, a = P[:3], P[3]
            elif code == 64:
                rgb = tuple((L[c] + R[c]) * 0.5 for c in range(3))
            elif code == 65:
                rgb = tuple(0.5 + L[c] - R[c] for c in range(3))
            elif code == 66:
                # Whole pixels: the fragment's pixel (x, y), scaled.
                if ty > h * 0.5:
                    P = at(left, x, (y - h * 0.5) * 2)
                else:
                    P = at(right, x, y * 2)
                rgb, a = P[:3], P[3]
            elif code == 67:
                if tx > w * 0.5:
                    P = at(left, (x - w * 0.5) * 2, y)
                else:
                    P = at(right, x * 2, y)
                rgb, a = P[:3], P[3]
            else:
                raise SystemExit("unknown code %d" % code)
            out += [int(min(1.0, max(0.0, v)) * 255.0 + 0.5) for v in list(rgb) + [a]]
    with open(out_path, "wb") as f:
        f.write(bytes(out))


if __name__ == "__main__":
    a = sys.argv
    for code in range(56, 68):
        shader(a[1], a[2], a[3] + str(code), int(a[4]), int(a[5]), code)
