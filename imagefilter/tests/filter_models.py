#!/usr/bin/env python3
"""Reference models of the blend, channel-swap, sprite and geometry filters,
written from their formulas in double precision. Images are raw interleaved
RGBA files of 8-bit elements; results are float32 element values (0 to 255)
so that callers choose their own tolerance.

    filter_models.py infront SWAP AMOUNT W H IN BG OUT
    filter_models.py mask alpha|luma SWAP AMOUNT W H IN BG MASK OUT
    filter_models.py swizzle CODE W H IN BG OUT
    filter_models.py sprite LANCZOS W H IN SW SH SPRITE AMOUNT M0..M8 OUT
    filter_models.py geometry CODE W H IN WRAP D0..D8 OUT STABLE
    filter_models.py batch FILE      (one run per line of arguments)

"geometry" also writes STABLE: one byte per pixel, 1 where the mapping is
continuous around the pixel and samples two or more pixels from the input's
edges (no seam or edge within two pixels), else 0.
"""
import sys

import numpy as np

TOP = 255.0


def load(path, w, h):
    return np.fromfile(path, dtype=np.uint8)[: w * h * 4].reshape(h, w, 4).astype(np.float64)


def save(path, values):
    values.astype(np.float32).tofile(path)


def infront(swap, amount, inp, bg):
    src, dst = (bg, inp) if swap else (inp, bg)
    sa = src[..., 3:4] / TOP * amount
    da = dst[..., 3:4] / TOP
    out = np.empty_like(inp)
    out[..., :3] = src[..., :3] * sa + dst[..., :3] * (da * (1.0 - sa))
    out[..., 3] = dst[..., 3]
    return np.clip(out, 0.0, TOP)


def mask_dissolve(kind, swap, amount, inp, bg, mask):
    front, back = (bg, inp) if swap else (inp, bg)
    m = mask / TOP
    if kind == "alpha":
        w = m[..., 3:4] * amount
    else:
        w = (0.3 * m[..., 0:1] + 0.59 * m[..., 1:2] + 0.11 * m[..., 2:3]) * amount
    return front * w + back * (1.0 - w)


LETTERS = {"r": 0, "y": 0, "g": 1, "u": 1, "b": 2, "v": 2, "a": 3, "0": 4, "1": 5,
           "R": 6, "Y": 6, "G": 7, "U": 7, "B": 8, "V": 8, "A": 9}


def swizzle(code, inp, bg):
    h, w, _ = inp.shape
    cands = np.concatenate([inp, np.zeros((h, w, 1)), np.full((h, w, 1), TOP), bg], axis=2)
    return np.stack([cands[..., LETTERS[c]] for c in code], axis=2)


def bilinear(img, px, py, outside, repeat=False):
    """A texture's linear sample at positions in pixels (centres at .5):
    texels outside are the colour outside, or wrap around (repeat)."""
    h, w, _ = img.shape
    qx, qy = px - 0.5, py - 0.5
    x0, y0 = np.floor(qx), np.floor(qy)
    tx, ty = (qx - x0)[..., None], (qy - y0)[..., None]

    def texel(xi, yi):
        xi = np.nan_to_num(xi, nan=-1e9).astype(np.int64)
        yi = np.nan_to_num(yi, nan=-1e9).astype(np.int64)
        if repeat:
            return img[np.mod(yi, h), np.mod(xi, w)]
        inside = (xi >= 0) & (xi < w) & (yi >= 0) & (yi < h)
        got = img[np.clip(yi, 0, h - 1), np.clip(xi, 0, w - 1)]
        return np.where(inside[..., None], got, np.asarray(outside, dtype=np.float64))

    a = texel(x0, y0) * (1 - tx) + texel(x0 + 1, y0) * tx
    b = texel(x0, y0 + 1) * (1 - tx) + texel(x0 + 1, y0 + 1) * tx
    return a * (1 - ty) + b * ty


def lanczos_weights():
    taps = [-1.5, -0.5, 0.5, 1.5]
    sinc = lambda t: 1.0 if t == 0 else np.sin(np.pi * t) / (np.pi * t)
    weights = [[sinc(taps[i]) * sinc(taps[i] / 3) * sinc(taps[j]) * sinc(taps[j] / 3) for i in range(4)]
               for j in range(4)]
    # The shader carries the weights with six decimals.
    weights = [[float("%f" % v) for v in row] for row in weights]
    centre = float("%f" % (1.0 - sum(map(sum, weights))))
    return taps, weights, centre


def sprite(lanczos, inp, spr, amount, m):
    h, w, _ = inp.shape
    sh, sw, _ = spr.shape
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    u, v = (xs + 0.5) / w, (ys + 0.5) / h
    su = m[0] * u + m[1] * v + m[2]
    sv = m[3] * u + m[4] * v + m[5]
    fetch = lambda uu, vv: np.clip(bilinear(spr, uu * sw, vv * sh, (0, 0, 0, 0)), 0, TOP)
    if lanczos:
        taps, weights, centre = lanczos_weights()
        s = centre * bilinear(spr, su * sw, sv * sh, (0, 0, 0, 0))
        for j in range(4):
            for i in range(4):
                s = s + weights[j][i] * bilinear(spr, (su + taps[i] / w) * sw, (sv + taps[j] / h) * sh, (0, 0, 0, 0))
    else:
        s = fetch(su, sv)
    a = s[..., 3:4] / TOP * amount
    out = np.empty_like(inp)
    out[..., :3] = inp[..., :3] * (1 - a) + s[..., :3] * a
    out[..., 3] = inp[..., 3]
    return np.clip(out, 0.0, TOP)


PI, HPI, TWOPI = 3.14159265359, 1.5707963268, 6.28318530718


def atan2(y, x):
    return np.where(np.abs(x) > np.abs(y), np.arctan2(y, x), HPI - np.arctan2(x, y))


def roll(a, b):
    x = np.sin(a) * np.sin(b)
    y = np.clip(np.sin(a) * np.cos(b), -0.99999, 0.99999)
    z = np.cos(a)
    return np.arccos(y), atan2(z, x)


def rotate(px, py, angle):
    a = np.radians(angle)
    return px * np.cos(a) - py * np.sin(a), px * np.sin(a) + py * np.cos(a)


def geometry_points(code, w, h, d, ux, uy):
    """Where the shader of a code samples for fragment positions (ux, uy)."""
    angle, zx, zy, ox, oy, crop, nphi, ntheta, nphi2 = d
    cx, cy = w * 0.5, h * 0.5
    if code == 70:
        ux, uy = (ux - cx) / zx + cx + ox * w, (uy - cy) / zy + cy + oy * h
        rx, ry = rotate(ux - cx, uy - cy, angle)
        return rx + cx, ry + cy
    group, position = (code - 71) // 7, (code - 71) % 7
    rx, ry = rotate(ux - cx, uy - cy, angle)
    ux, uy = rx / zx + cx, ry / zy + cy
    x, y = ux - cx, uy - cy
    maxradius = np.sqrt((w * w + h * h) * 0.25)
    r = np.sqrt(x * x + y * y) / maxradius * crop
    with np.errstate(divide="ignore", invalid="ignore"):
        if group == 2:
            theta = (1.0 - (x + cx) / w) * TWOPI + HPI
            theta = np.where(theta > TWOPI, theta - TWOPI, theta)
            phi = ((y + cy) / h) * PI
        else:
            if group == 0:
                phi = np.arctan(1.65 * r)
            elif group == 1:
                phi = np.radians(-10.28871 * r * r + 84.878 * r)
            elif group == 3:
                phi = np.radians(-12.047899 * r ** 3 + 5.3339 * r * r + 80.560545 * r)
            else:
                r = np.minimum(r, 0.9999)
                phi = (-0.2665 * r ** 3 + 0.0861 * r * r + 1.1804 * r) * HPI
            t = np.arctan(np.abs(y) / np.abs(x))
            theta = np.where(x > 0, np.where(y < 0, -t, t),
                             np.where(x == 0, np.where(y >= 0, HPI, -HPI),
                                      np.where(y >= 0, PI - t, PI + t)))
    if ntheta != 0 or nphi != 0 or nphi2 != 0:
        p, q = roll(phi, theta)
        p, q = roll(p, q + ntheta)
        p, q = roll(p, q + nphi)
        phi, theta = p, q + nphi2
    if position == 6:
        xx, yy, zz = np.sin(phi) * np.sin(theta), np.sin(phi) * np.cos(theta), np.cos(phi)
        u = -atan2(zz, yy) / TWOPI + 0.5
        v = atan2(xx, np.sqrt(yy * yy + zz * zz)) / PI + 0.5
        sx = u * w + w * 0.25
        return np.where(sx > w, sx - w, sx), v * h
    deg = np.degrees(phi)
    if position in (0, 1):
        n = deg / 180.0
    elif position == 2:
        n = 4e-7 * deg ** 3 - 1.4e-5 * deg ** 2 + 0.0123 * deg
    elif position in (3, 4):
        n = (9.127679444569097e-08 * deg ** 3 + 1.438881390053362e-05 * deg ** 2 + 1.182542702546047e-02 * deg
             - 1.669001342267024e-04)
    else:
        n = 0.0396 * phi ** 4 - 0.0269 * phi ** 3 + 0.0025 * phi ** 2 + 0.5395 * phi
        maxradius = w * 0.5
    radius = maxradius * n / crop
    return cx + radius * np.cos(theta), cy + radius * np.sin(theta)


def geometry(code, inp, wrap, d):
    h, w, _ = inp.shape
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    px, py = geometry_points(code, w, h, d, xs + 0.5, ys + 0.5)
    # Wrap mode 1: an opaque black border; any other: repeat.
    out = bilinear(inp, px, py, (0, 0, 0, TOP), repeat=(wrap != 1))
    # A pixel is stable when the sample point moves smoothly around it: a
    # seam (a jump of the mapping) or a point too close to call shows as a
    # large change for a small step.
    smooth = np.isfinite(px) & np.isfinite(py)
    for dx, dy in ((0.02, 0), (-0.02, 0), (0, 0.02), (0, -0.02)):
        qx, qy = geometry_points(code, w, h, d, xs + 0.5 + dx, ys + 0.5 + dy)
        step = np.hypot(qx - px, qy - py)
        smooth &= np.isfinite(step) & (step < 0.5)
    # Near the input's edges the sample blends the picture with the border
    # (or, repeated, with the opposite edge): a hard step that no test of a
    # smooth mapping should weigh. The same holds at every repeat of them.
    for p, n in ((px, w), (py, h)):
        if wrap == 1:
            near = np.minimum(np.abs(p), np.abs(p - n)) < 2.0
        else:
            near = np.minimum(np.mod(p, n), n - np.mod(p, n)) < 2.0
        smooth &= ~near
    stable = smooth.copy()
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            stable &= np.roll(np.roll(smooth, dy, axis=0), dx, axis=1)
    stable[:2, :] = stable[-2:, :] = False
    stable[:, :2] = stable[:, -2:] = False
    return out, stable


def main(argv):
    kind = argv[1]
    if kind == "batch":
        # One model run per line of the file, its arguments separated by
        # spaces.
        with open(argv[2]) as lines:
            for line in lines:
                if line.strip():
                    main([argv[0]] + line.split())
        return
    if kind == "infront":
        swap, amount, w, h = int(argv[2]), float(argv[3]), int(argv[4]), int(argv[5])
        save(argv[8], infront(swap, amount, load(argv[6], w, h), load(argv[7], w, h)))
    elif kind == "mask":
        member, swap, amount, w, h = argv[2], int(argv[3]), float(argv[4]), int(argv[5]), int(argv[6])
        save(argv[10], mask_dissolve(member, swap, amount, load(argv[7], w, h), load(argv[8], w, h),
                                     load(argv[9], w, h)))
    elif kind == "swizzle":
        code, w, h = argv[2], int(argv[3]), int(argv[4])
        save(argv[7], swizzle(code, load(argv[5], w, h), load(argv[6], w, h)))
    elif kind == "sprite":
        lanczos, w, h = int(argv[2]), int(argv[3]), int(argv[4])
        sw, sh = int(argv[6]), int(argv[7])
        m = [float(a) for a in argv[10:19]]
        save(argv[19], sprite(lanczos, load(argv[5], w, h), load(argv[8], sw, sh), float(argv[9]), m))
    elif kind == "geometry":
        code, w, h = int(argv[2]), int(argv[3]), int(argv[4])
        wrap = int(argv[6])
        d = [float(a) for a in argv[7:16]]
        out, stable = geometry(code, load(argv[5], w, h), wrap, d)
        save(argv[16], out)
        stable.astype(np.uint8).tofile(argv[17])
    else:
        sys.exit("unknown model " + kind)


if __name__ == "__main__":
    main(sys.argv)
