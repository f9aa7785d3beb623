#!/usr/bin/env bash
# Leaf atoms to start from; the first byte picks the kind to read.
set -euo pipefail
out=$1
printf '\x01\0\0\0\x20stts\0\0\0\0\0\0\0\x02\0\0\0\x03\0\0\x03\xe9\0\0\0\x02\0\0\x07\xd2' >"$out/stts"
printf '\x03\0\0\0\x28stsc\0\0\0\0\0\0\0\x02\0\0\0\x01\0\0\0\x04\0\0\0\x01\0\0\0\x03\0\0\0\x02\0\0\0\x01' >"$out/stsc"
printf '\x09\0\0\0\x2ahdlr\0\0\0\0mhlrmetaappl\0\0\0\0\0\0\0\0\x09Kavro MET' >"$out/hdlr"
printf '\x10\0\0\0\x24udta\0\0\0\x0cFIRMv1.0\0\0\0\x10SMMT\0\0\0\x01\0\0\x05\xdc' >"$out/udta"
printf '\x0e\0\0\0\x24dinf\0\0\0\x1cdref\0\0\0\0\0\0\0\x01\0\0\0\x0curl \0\0\0\x01' >"$out/dinf"
printf '\x11\0\0\0\x24edts\0\0\0\x1celst\0\0\0\0\0\0\0\x01\0\0\x03\xe8\xff\xff\xff\xff\0\x01\0\0' >"$out/edts"
