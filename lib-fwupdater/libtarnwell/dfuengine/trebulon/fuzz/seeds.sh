#!/usr/bin/env bash
# Writes small valid trebulon images of the three types (and one with a bad
# checksum) into the folder given; the CRC-32 comes from Python's zlib.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
python3 - "$out" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def image(kind, payload, h=64, tesmar=False):
    head = bytearray(64)
    struct.pack_into('<HI', head, 5, h, kind)
    struct.pack_into('<I', head, 11, 0x04030201)
    body = bytes(head) + b'\0' * (h - 64) + payload
    crc = zlib.crc32(body[4:]) if tesmar else zlib.crc32(payload)
    return struct.pack('<I', crc) + body[4:]
open(f'{out}/application.bin', 'wb').write(image(0x8C, bytes(range(256)) * 2))
open(f'{out}/bootloader.bin', 'wb').write(image(0x97, b'\x55' * 300, h=80))
open(f'{out}/tesmar.bin', 'wb').write(image(0x8A, b'\xAA' * 100, tesmar=True))
bad = bytearray(image(0x8C, b'x' * 10)); bad[0] ^= 1
open(f'{out}/bad-crc.bin', 'wb').write(bytes(bad))
PY
