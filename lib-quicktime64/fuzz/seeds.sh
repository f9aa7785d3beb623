#!/usr/bin/env bash
# A few atom runs to start from: plain, 64-bit size, zero size, short size.
set -euo pipefail
out=$1
printf '\0\0\0\x10ftypqt  \0\0\0\x01\0\0\0\x08free\0\0\0\x0cmoovabcd' >"$out/plain"
printf '\0\0\0\x01wide\0\0\0\0\0\0\0\x14\0\0\0\0\0\0\0\x08moov' >"$out/extended"
printf '\0\0\0\x08free\0\0\0\0mdat' >"$out/zero"
printf '\0\0\0\x05udta\0\0\0\x08meta' >"$out/short"
