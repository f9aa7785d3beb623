#!/usr/bin/env bash
# Writes override files as seeds into $1: every action and mix of the table,
# an unknown record between them, and a file cut short.
set -euo pipefail
out=$1
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
rec = lambda tag, length, value: tag + struct.pack("<II", length, value)
for action, mix in ((1, 0), (2, 0), (3, 16), (3, 22), (3, 7), (3, 1)):
    data = rec(b"CMVL", 4, 1) + rec(b"ABCD", 12, 0) + b"12345678" + rec(b"CACT", 4, action) + rec(b"CMIX", 4, mix)
    open(f"{out}/table-{action}-{mix}.colr", "wb").write(data)
    open(f"{out}/short-{action}-{mix}.colr", "wb").write(data[:-3])
PY
