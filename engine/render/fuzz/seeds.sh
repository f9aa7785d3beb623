#!/usr/bin/env bash
# Writes small look files of both byte orders as seeds into $1.
set -euo pipefail
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
for name, magic, e, n, offset in (("little", b"SXLK", "<", 8, 64), ("big", b"KLXS", ">", 8, 80)):
    head = (magic + b"\0" * 4 + struct.pack(e + "II", offset, n)).ljust(offset, b"\0")
    vals = [i / (n ** 3 * 3) for i in range(n ** 3 * 3)]
    open(f"{out}/{name}.look", "wb").write(head + struct.pack(e + "%df" % len(vals), *vals))
PY
