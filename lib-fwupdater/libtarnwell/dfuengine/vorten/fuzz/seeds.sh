#!/usr/bin/env bash
# Writes small vorten images into the folder given: a DFU file (suffix and
# CRC written by Python: zlib's CRC-32 without the final inversion) and, where
# srec_cat is installed, a hex text file made by it.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
python3 - "$out" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
payload = bytes(range(256)) * 2
prefix = bytearray(80)
struct.pack_into('<I', prefix, 10, 80 + len(payload))
body = bytes(prefix) + payload
open(f'{out}/internal.raw', 'wb').write(body)
suffix = struct.pack('<HHHH3sB', 0x0001, 0xFF12, 0x0A12, 0x0100, b'UFD', 16)
whole = body + suffix
crc = zlib.crc32(whole) ^ 0xFFFFFFFF
open(f'{out}/internal.dfu', 'wb').write(whole + struct.pack('<I', crc))
header = bytearray(140)
header[0:8] = b'sf_rfd1u'
struct.pack_into('<I', header, 136, 0x11223344)
open(f'{out}/external.bin', 'wb').write(bytes(header) + bytes(range(64)))
PY
if command -v srec_cat > /dev/null; then
  srec_cat "$out/external.bin" -binary -o "$out/external.hex" -vmem 16 -line-length=14 -disable=header
fi
rm -f "$out/internal.raw" "$out/external.bin"
