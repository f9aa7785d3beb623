#!/usr/bin/env python3
"""Reference model of the Lanczos tap weights, written from the weight rules
(kernel, centre-to-centre mapping, power-of-two decimation, 1/256 rounding
with the remainder on the largest tap). Prints one line per output sample:
the index, then "source:weight" pairs.

usage: lanczos_model.py SRC DST [LOBES]
"""
import math
import sys

PI = 3.1415926535


def kernel(d, lobes):
    if d == 0.0:
        return 1.0
    x = PI * d
    y = x / lobes
    return (math.sin(x) / x) * (math.sin(y) / y)


def taps(src, dst, index, lobes=3):
    reducing = src > dst
    r = src / dst
    centre = (index + 0.5) * r - 0.5
    used = []
    if not reducing:
        for j in range(math.ceil(centre - lobes), math.floor(centre + lobes) + 1):
            if 0 <= j < src:
                used.append((j, kernel(j - centre, lobes)))
    else:
        m, dec = 1, src
        while dec // dst > 4:
            dec //= 2
            m *= 2
        reach = lobes * r
        for j in range(math.ceil((centre - reach) / m), math.floor((centre + reach) / m) + 1):
            full = j * m
            if not 0 <= full < src:
                continue
            d = (full - centre) / r
            if -lobes <= d <= lobes:
                used.append((full, kernel(d, lobes)))
    total = sum(w for _, w in used)
    out = []
    for j, w in used:
        v = w * 256.0 / total
        iw = int(v + 0.5) if v > 0.5 else int(v - 0.5)
        if iw != 0:
            out.append([j, iw])
    s = sum(w for _, w in out)
    if out and s != 256:
        largest = 0
        for k in range(1, len(out)):
            if out[k][1] > out[largest][1]:
                largest = k
        out[largest][1] += 256 - s
    return out


def main():
    src, dst = int(sys.argv[1]), int(sys.argv[2])
    lobes = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    for i in range(dst):
        print(i, " ".join(f"{j}:{w}" for j, w in taps(src, dst, i, lobes)))


if __name__ == "__main__":
    main()
