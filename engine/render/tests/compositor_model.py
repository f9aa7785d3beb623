"""Reference model of the compositor's row kernels, written from their
arithmetic alone: the fixed-point vector part on whole groups (4 pixels of 8
bits, 2 of 16) and the double-precision scalar part on the rest.

Writes every case to the file named by the first argument: a header
<BBIIidBBBB> (bit depth, use alpha, source width, target width, x offset,
opacity, colour offsets 0-2, alpha offset), then the source row, the target
row and the expected target row, samples little-endian.

With "frame FRAMES OUT" it composites 8-bit BGRA output frames instead, as
the compositor stage does on the CPU, and writes their bytes one after the
other to OUT. FRAMES is a JSON list of frames, each an object: width, height,
background (four 0..1 values R, G, B, A) and layers, bottom first, each with
file (raw BGRA bytes), width, height, opacity, x, y (origin in pixels),
ignore_origin and use_alpha."""
import json
import math
import random
import struct
import sys

LAYOUTS = [(2, 1, 0, 3), (0, 1, 2, 3), (1, 2, 3, 0)]
OPACITIES = [0.0, 0.3, 1.0]
MAXIMUM = {8: 255, 10: 1023, 12: 4095, 13: 8191, 16: 65535}


def scalar(s, t, v, top):
    return int(min(max(s * v + t * (1.0 - v) + 0.5, 0.0), float(top)))


def composite(depth, src, tgt, sw, tw, x, op, layout, use_alpha):
    tgt = list(tgt)
    if op < 1e-9:
        return tgt
    ss = -x if x < 0 else 0
    ts = x if x >= 0 else 0
    n = min(sw - ss, tw - ts)
    if n <= 0:
        return tgt
    wide = depth != 8
    full = 65535 if wide else 255
    div = 65536 if wide else 256
    group = 2 if wide else 4
    m = MAXIMUM[depth]
    vec = n // group * group
    s0, t0 = 4 * ss, 4 * ts
    if not use_alpha and 0.999999999 < op < 1.000000001:
        tgt[t0:t0 + 4 * n] = src[s0:s0 + 4 * n]
        return tgt
    if not use_alpha:
        # Weights over div that add up to one, on every pixel of the row.
        O = math.floor(div * op + 0.5)
        P = div - O
        for k in range(4 * n):
            s, t = src[s0 + k], tgt[t0 + k]
            tgt[t0 + k] = (t * P + s * O + div // 2) // div
        return tgt
    O = int(full * op)
    *colour, ao = layout
    for i in range(vec):
        sp, tp = s0 + 4 * i, t0 + 4 * i
        a = src[sp + ao]
        if a == 0:
            continue
        if wide:
            A = min(65535, a * 65535 // m) * O >> 16
        else:
            A = a * O // 256
        old_alpha = tgt[tp + ao]
        for c in range(4):
            s, t = src[sp + c], tgt[tp + c]
            tgt[tp + c] = min(full, t * (full - A) // div + s * A // div)
        tgt[tp + ao] = max(a, old_alpha)
    for i in range(vec, n):
        sp, tp = s0 + 4 * i, t0 + 4 * i
        v = (src[sp + ao] / m) * op
        for c in colour:
            tgt[tp + c] = scalar(src[sp + c], tgt[tp + c], v, full)
        tgt[tp + ao] = max(src[sp + ao], tgt[tp + ao])
    return tgt


def row(rng, width, depth, alpha_offset):
    m = MAXIMUM[depth]
    if depth == 8:
        samples = list(rng.randbytes(4 * width))
    else:
        samples = [v % (m + 1) for v in struct.unpack("<%dH" % (4 * width), rng.randbytes(8 * width))]
    # Half the alphas fully transparent or fully opaque.
    for p, pick in enumerate(rng.randbytes(width)):
        if pick < 128:
            samples[4 * p + alpha_offset] = 0 if pick < 64 else m
    return samples


def cases():
    index = 0
    for depth in (8, 10, 12, 13, 16):
        for sw in range(1, 38):
            # Wider and narrower targets in turn.
            widths = (38 - sw,) if depth == 8 and sw % 2 == 0 else (37,)
            for tw in widths:
                for x in range(-sw - 1, tw + 2):
                    for op in OPACITIES:
                        for use_alpha in (False, True):
                            # 10 to 16 bits: one depth per case, in turn.
                            if depth != 8 and (index // 6) % 4 != (10, 12, 13, 16).index(depth):
                                index += 1
                                continue
                            yield index, depth, sw, tw, x, op, LAYOUTS[index % 3], use_alpha
                            index += 1


def main():
    rng = random.Random(9121)
    with open(sys.argv[1], "wb") as out:
        for _, depth, sw, tw, x, op, layout, use_alpha in cases():
            src = row(rng, sw, depth, layout[3])
            tgt = row(rng, tw, depth, layout[3])
            want = composite(depth, src, tgt, sw, tw, x, op, layout, use_alpha)
            out.write(struct.pack("<BBIIidBBBB", depth, use_alpha, sw, tw, x, op, *layout))
            code = "B" if depth == 8 else "H"
            for samples in (src, tgt, want):
                out.write(struct.pack("<%d%s" % (len(samples), code), *samples))


def round_away(v):
    return int(math.copysign(math.floor(abs(v) + 0.5), v))


def frame(description):
    w, h = description["width"], description["height"]
    r, g, b, a = description["background"]
    target = [int(b * 255), int(g * 255), int(r * 255), int(a * 255)] * (w * h)
    stride = 4 * w
    for layer in description["layers"]:
        with open(layer["file"], "rb") as f:
            src = list(f.read())
        sw, sh, op = layer["width"], layer["height"], layer["opacity"]
        x, y = (0.0, 0.0) if layer["ignore_origin"] else (layer["x"], layer["y"])
        use_alpha = layer["use_alpha"]
        near0 = lambda v: abs(v) < 1e-9
        near1 = lambda v: 0.999999999 < v < 1.000000001
        # The target has an alpha channel: an implicit alpha rules out the
        # two cheap paths.
        plain = not use_alpha
        if sw == w and sh == h and near0(x) and near0(y) and near1(op) and plain:
            target = src
            continue
        if sw == w and near0(x) and abs(y - round(y)) < 1e-9 and (near0(op) or near1(op)) and plain:
            if near1(op):
                off = int(y)
                s0, t0 = max(0, -off), max(0, off)
                rows = min(sh - s0, h - t0)
                if rows > 0:
                    target[t0 * stride:(t0 + rows) * stride] = src[s0 * stride:(s0 + rows) * stride]
            continue
        rx, ry = round_away(x), round_away(y)
        for row in range(h):
            sr = row - ry
            if sr < 0 or sr >= sh:
                continue
            srow = src[sr * 4 * sw:(sr + 1) * 4 * sw]
            if not any(srow[:min(4 * sw, 131072)]):
                continue
            trow = target[row * stride:(row + 1) * stride]
            target[row * stride:(row + 1) * stride] = composite(8, srow, trow, sw, w, rx, op, (2, 1, 0, 3), use_alpha)
    return bytes(target)


def frames(frames_path, out_path):
    with open(frames_path) as f:
        descriptions = json.load(f)
    with open(out_path, "wb") as f:
        for description in descriptions:
            f.write(frame(description))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "frame":
        frames(sys.argv[2], sys.argv[3])
    else:
        main()
