#!/usr/bin/env bash
# Writes the answers of a trebulon device in a normal details read and in the
# three downloads (as the test simulator gives them) into the folder given, in
# the device-replies fuzzer's layout: one road byte, then each answer as a
# length byte and its bytes, one answer per write of the host. Also a device
# that refuses the update start and one that stops half-way through a text.
set -euo pipefail
out=${1:?usage: device_replies_seeds.sh <folder>}
mkdir -p "$out"
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
def seed(name, road, answers):
    body = bytes([road])
    for a in answers:
        body += bytes([len(a)]) + a
    open(f'{out}/{name}', 'wb').write(body)
def info(request, text):
    return bytes([request + 1, len(text)]) + text
app, boot = b'\x1f', b'\x20'
details = [app, info(0x18, b'TR0012345'), info(0x14, b'TRS.01.02.03.04'), info(0x16, b'TRB.01.00.00.07'),
           info(0x1C, b'TSM0098765'), info(0x1A, b'TSM.01.02.03.04')]
seed('details', 0, details)
seed('details-silent', 4, details[:3])
seed('details-bootloader', 0, [boot])
# The image goes in chunks of 128 bytes, each sent in writes of 32 bytes; the
# device answers each chunk after its last write, and the last chunk with the
# final answer too. The 300 bytes of an application or bootloader image make
# chunks of 128, 128 and 44 bytes; a gimbal image keeps its 64-byte header.
def chunks(writes, final):
    answers = []
    for i, n in enumerate(writes):
        answers += [b''] * (n - 1) + [b'\x06' + (final if i == len(writes) - 1 else b'')]
    return answers
seed('download-application', 1, [boot, b'\x02', b'\x04'] + chunks([4, 4, 2], b'\x07'))
seed('download-bootloader', 2, [app, b'\x02', b'\x04'] + chunks([4, 4, 2], b'\x07'))
seed('download-gimbal', 3, [app, b'\x0e', b'\x10'] + chunks([4, 4, 4], b'\x12') + [info(0x1A, b'TSM.01.02.03.04')])
seed('download-refused', 3, [app, b'\x15'])
seed('text-cut', 0, [app, bytes([0x19, 9]) + b'TR00'])
# Found by this fuzzer: details reads whose device leaves as the read ends,
# while the link is being dropped.
open(f'{out}/details-then-gone', 'wb').write(bytes.fromhex(
    '00011f0b19095452532e2a301f47696d62616c2053657269616cd1302e30ced1cfcb'))
open(f'{out}/details-then-gone-2', 'wb').write(bytes.fromhex(
    '00011f0b190954523030310000006311150f5452532e30312e30322e30332e303411170f5452422e30312e30302e3030'
    '2e30370c1d0a54534d30303938373631111b0f54534d2e30312e30322e30332e3034'))
# Found by this fuzzer (its device then waited for ever on a full port): a
# device that answers far more than is read.
open(f'{out}/answers-past-the-reads', 'wb').write(bytes.fromhex(
    '002d1f0b19095452b1303234353331ad15ffff0f545232532e30312e303d322c2c2cffffffffffffffffee30336effff'
    'ffff0000000000000000000000000000000000000000000000000000000000000000000000000000ffffffffffffffff'
    'ffffffffffffffffffff3034114d3037ffffff3938300b19095452b13032640034353331ad15ffff0f545232532e3031'
    '2e303d322c2c2cffffffffffffffffee30336effffffffffffff00011f0b190954523030320100002e11150f5452532e'
    '30312e3032ee30332e203411170f5452422e30312e30302e30302e30370c1d0a54534d30303938371b110f353654534d'
    '2effffffffffffffffffffffffffffff3034114d3037ffffff3938303635111b0f54534d2e30322e3031363530322e30'))
PY
