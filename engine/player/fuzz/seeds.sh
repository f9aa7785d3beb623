#!/usr/bin/env bash
# Writes waveform cache files as seeds into $1: a good one, an empty one, and
# headers whose counts lie (too many, fractional, negative, not a number).
set -euo pipefail
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def write(name, count, values):
    open(f"{out}/{name}", "wb").write(struct.pack("<ff", 1.0, count) + struct.pack(f"<{len(values)}f", *values))
write("three.bin", 3.0, [0.5, 1.0, 0.25])
write("empty.bin", 0.0, [])
write("wave.bin", 64.0, [((i * 37) % 64) / 64.0 for i in range(64)])
write("too_many.bin", 1e9, [0.5] * 4)
write("fraction.bin", 2.5, [0.5] * 3)
write("negative.bin", -1.0, [])
write("nan.bin", float("nan"), [1.0])
PY
