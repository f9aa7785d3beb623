#!/usr/bin/env python3
"""Reference model of the geometry mesh's formulas in single precision
(numpy float32, operations in the order the formulas give them; degree
conversions in double precision).

    geomesh_model.py batch FILE

Each line of FILE: PREFIX SW SH DW DH COLUMNS ROWS OP...
with OP one of
    scale:A:B  pan:DX:DY  rotate:DEG  flipx  flipy  stretch:A:B:C
    custom:K1,K2,K3,K4,K5,PAN:K1,K2,K3,K4,K5,PAN
    repoint:SRC:DST:ZOOM:B:C:E
    map:W:H     (writes PREFIX.map: W x H pairs of float32)
    dump        (writes PREFIX.dump)
The grid is written to PREFIX.x and PREFIX.y (float32, row-major).
"""
import sys

import numpy as np

F = np.float32
PI = 3.14159265359
PI_F = F(PI)


def _trig(fn):
    return lambda *a: fn(*(np.asarray(v, F).astype(np.float64) for v in a)).astype(F)


sin, cos, tan = _trig(np.sin), _trig(np.cos), _trig(np.tan)
atan, acos, atan2 = _trig(np.arctan), _trig(np.arccos), _trig(np.arctan2)


def radians(deg):
    return (deg.astype(np.float64) * PI / 180.0).astype(F)


def degrees(rad):
    return (rad.astype(np.float64) * 180.0 / PI).astype(F)


class Mesh:
    def __init__(self, sw, sh, dw, dh, cols, rows):
        self.sw, self.sh, self.dw, self.dh, self.cols, self.rows = sw, sh, dw, dh, cols, rows
        self.custom_src = np.zeros(6, F)
        self.custom_dst = np.zeros(6, F)
        self.xs = F(dw) / F(cols - 1)
        self.ys = F(dh) / F(rows - 1)
        gx = np.empty((rows, cols), F)
        gy = np.empty((rows, cols), F)
        y = F(sh) * F(0.5) - F(dh) * F(0.5)
        for i in range(rows):
            x = F(sw) * F(0.5) - F(dw) * F(0.5)
            for j in range(cols):
                gx[i, j] = x
                gy[i, j] = y
                x = F(x + self.xs)
            y = F(y + self.ys)
        self.x = gx.ravel()
        self.y = gy.ravel()

    def centre(self):
        return F(self.sw) * F(0.5), F(self.sh) * F(0.5)


def scale(m, a, b):
    cx, cy = m.centre()
    m.x = cx + (m.x - cx) / F(b)
    m.y = cy + (m.y - cy) / F(a)


def pan(m, dx, dy):
    m.x = m.x + F(dx)
    m.y = m.y + F(dy)


def rotate(m, deg):
    t = float(F(deg)) * PI / 180.0
    ct, st = F(np.cos(t)), F(np.sin(t))
    cx, cy = m.centre()
    dx, dy = m.x - cx, m.y - cy
    m.x = ct * dx - st * dy + cx
    m.y = st * dx + ct * dy + cy


def flipx(m):
    cx, _ = m.centre()
    m.x = cx - (m.x - cx)


def flipy(m):
    _, cy = m.centre()
    m.y = cy - (m.y - cy)


def stretch(m, a, b, c):
    t = m.y / F(m.sh) - F(0.5)
    m.x = m.x - (F(a) * t * t + F(b) * t + F(c)) * (F(2.0) * m.x - F(m.sw))


def polar(dx, dy):
    a = atan(np.abs(dy) / np.where(dx == 0, F(1), np.abs(dx)))
    pos = np.where(dy < 0, -a, a)
    neg = np.where(dy >= 0, PI_F - a, a + PI_F)
    zero = np.where(dy >= 0, PI_F * F(0.5), -PI_F * F(0.5))
    return np.where(dx > 0, pos, np.where(dx < 0, neg, zero)).astype(F)


def poly(r, c):
    c6, c5, c4, c3, c2, c1 = (F(v) for v in c)
    return (((((c6 * r + c5) * r + c4) * r + c3) * r + c2) * r + c1) * r


def estimate(target, c, tol=0.001):
    target = target.astype(F)
    tol = F(tol)
    r = np.full(target.shape, F(0.1), F)
    step = np.full(target.shape, F(0.1), F)
    m = np.zeros(target.shape, F)
    done = np.zeros(target.shape, bool)
    for _ in range(100):
        p = poly(r, c)
        done |= (p < target) & (target < p + tol)
        crossed = ((m < target) & (target < p)) | ((p < target) & (target < m))
        away = ((target > m) & (m > p)) | ((target < m) & (m < p))
        turned = F(-0.75) * step
        new_r = np.where(crossed, r + step, np.where(away, r + turned, r + step))
        new_step = np.where(crossed | away, turned, step)
        r = np.where(done, r, new_r).astype(F)
        step = np.where(done, step, new_step).astype(F)
        m = np.where(done, m, p).astype(F)
    return np.maximum(r, F(0))


def dest_angle(m, t, v):
    if t == 0:
        return atan(F(1.65) * v)
    if t == 2:
        return radians(F(80.560547) * v + F(5.3339) * v * v - F(12.047899) * v * v * v)
    if t in (3, 4):
        hi = radians((v / F(4) - F(1)) * F(179) + (F(2) - v / F(4)) * F(175.17263793945312))
        mid = radians(F(84.948) * v - F(10.28871) * v * v)
        lo = radians(F(81.39656) * v + F(3.7166235) * v * v - F(17.983822) * v * v * v + F(7.529798) * v * v * v * v)
        return np.where(v > 8, F(3.1241393), np.where(v > 4, hi, np.where(v > 1, mid, lo))).astype(F)
    if t == 16:
        w = np.where(v < F(0.9999), v, F(0.9999)).astype(F)
        return radians(F(106.236) * w + F(7.749) * w * w - F(23.985) * w * w * w)
    if t == 33:
        k = m.custom_dst
        v2 = v * v
        v3 = v2 * v
        v4 = v3 * v
        v5 = v4 * v
        return radians(k[0] * v + k[1] * v2 + k[2] * v3 + k[3] * v4 + k[4] * v5)
    return np.zeros_like(v)


def roll(theta, phi):
    t = acos(cos(phi) * sin(theta))
    p = atan2(cos(theta), sin(phi) * sin(theta))
    return t.astype(F), p.astype(F)


def repoint(m, s, t, zoom, b, c, e):
    zoom, b, c, e = F(zoom), F(b), F(c), F(e)
    if s == 32 and t == 32:
        b = F(b + PI_F)
        c = F(c + PI_F * F(0.5))
    cx, cy = m.centre()
    w, h = F(m.dw), F(m.dh)
    r = np.sqrt((w * w + h * h) * F(0.25))
    two_pi = F(2) * PI_F
    x, y = m.x, m.y
    dx, dy = x - cx, y - cy
    d = np.sqrt(dx * dx + dy * dy)
    v = d / r * zoom
    if t == 32:
        phi = (F(1) - x / w) * two_pi + PI_F * F(0.5)
        phi = np.where(phi > two_pi, phi - two_pi, phi).astype(F)
        theta = y / h * PI_F
    else:
        theta = dest_angle(m, t, v)
        phi = polar(dx, dy)
    if b != 0 or c != 0 or e != 0:
        theta, p = roll(theta, phi)
        phi = p + c
        theta, p = roll(theta, phi)
        phi = p + b
        theta, p = roll(theta, phi)
        phi = p + e
    if s == 32:
        X = cos(phi) * sin(theta)
        Y = sin(phi) * sin(theta)
        Z = cos(theta)
        yaw = atan2(Z, X)
        pitch = atan2(Y, np.sqrt(X * X + Z * Z))
        nx = F(m.dw // 4) + (yaw / -two_pi + F(0.5)) * w
        m.x = np.where(nx > w, nx - w, nx).astype(F)
        m.y = (pitch / PI_F + F(0.5)) * h
    else:
        td = degrees(theta)
        if s in (0, 1):
            rho = td / F(180) * r
        elif s == 2:
            rho = estimate(td, (0, 0, 0, -12.047899, 5.3339, 80.560547)) * r
        elif s in (3, 4):
            rho = estimate(td, (0, 0, 7.529798, -17.983822, 3.7166235, 81.39656)) * r
        elif s == 16:
            rho = estimate(td, (0, 0, 0, -23.985, 7.749, 106.236)) * (w * F(0.5))
        elif s == 33:
            k = m.custom_src
            rho = estimate(td, (0, k[4], k[3], k[2], k[1], k[0])) * r
        else:
            m.x, m.y = dx, dy
            return
        m.x = cx + cos(phi) * rho / zoom
        m.y = cy + sin(phi) * rho / zoom
    if t == 33:
        pan(m, w * m.custom_src[5], h * m.custom_dst[5])


def displacement_map(m, width, height):
    gx = m.x.reshape(m.rows, m.cols)
    gy = m.y.reshape(m.rows, m.cols)
    out = np.empty((height, width, 2), F)
    nx, ny = F(width - 1), F(height - 1)
    j = np.arange(width)
    fj = j.astype(F)
    cgx = fj / m.xs
    c = cgx.astype(np.int64)
    fx = cgx - c.astype(F)
    over = c > m.cols - 2
    c = np.where(over, m.cols - 2, c)
    fx = np.where(over, F(1), fx).astype(F)
    for i in range(height):
        g = F(i) / m.ys
        r = int(g)
        fy = F(g - F(r))
        if r > m.rows - 2:
            r, fy = m.rows - 2, F(1)
        w00 = (F(1) - fx) * (F(1) - fy)
        w01 = fx * (F(1) - fy)
        w10 = (F(1) - fx) * fy
        w11 = fx * fy
        sx = w00 * gx[r, c] + w01 * gx[r, c + 1] + w10 * gx[r + 1, c] + w11 * gx[r + 1, c + 1]
        sy = w00 * gy[r, c] + w01 * gy[r, c + 1] + w10 * gy[r + 1, c] + w11 * gy[r + 1, c + 1]
        out[i, :, 0] = fj / nx - sx / nx
        out[i, :, 1] = F(i) / ny - sy / ny
    return out


def dump(m):
    n, k = min(m.cols, 4), min(m.rows, 4)
    gx = m.x.reshape(m.rows, m.cols)
    gy = m.y.reshape(m.rows, m.cols)
    text = "    " + "".join("          %7.1f" % float(F(j) * F(m.dw) / F(m.cols - 1)) for j in range(n))
    text += "\n        +" + "-" * (17 * n) + "\n"
    for i in range(k):
        text += "%7.1f | " % float(F(i) * F(m.dh) / F(m.rows - 1))
        text += "".join("%7.1f %7.1f  " % (float(gx[i, j]), float(gy[i, j])) for j in range(n))
        text += "\n"
    return text + "\n"


def run(words):
    prefix = words[0]
    sw, sh, dw, dh, cols, rows = (int(w) for w in words[1:7])
    m = Mesh(sw, sh, dw, dh, cols, rows)
    for op in words[7:]:
        name, *args = op.split(":")
        if name == "scale":
            scale(m, float(args[0]), float(args[1]))
        elif name == "pan":
            pan(m, float(args[0]), float(args[1]))
        elif name == "rotate":
            rotate(m, float(args[0]))
        elif name == "flipx":
            flipx(m)
        elif name == "flipy":
            flipy(m)
        elif name == "stretch":
            stretch(m, *(float(a) for a in args))
        elif name == "custom":
            m.custom_src = np.array([float(v) for v in args[0].split(",")], F)
            m.custom_dst = np.array([float(v) for v in args[1].split(",")], F)
        elif name == "repoint":
            repoint(m, int(args[0]), int(args[1]), *(float(a) for a in args[2:6]))
        elif name == "map":
            displacement_map(m, int(args[0]), int(args[1])).tofile(prefix + ".map")
        elif name == "dump":
            with open(prefix + ".dump", "w") as f:
                f.write(dump(m))
        else:
            raise SystemExit("unknown op " + op)
    m.x.astype(F).tofile(prefix + ".x")
    m.y.astype(F).tofile(prefix + ".y")


def main(argv):
    if len(argv) == 3 and argv[1] == "batch":
        with open(argv[2]) as f:
            for line in f:
                if line.strip():
                    run(line.split())
        return 0
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
