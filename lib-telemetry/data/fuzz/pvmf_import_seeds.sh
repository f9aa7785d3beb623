#!/usr/bin/env bash
# The telemetry files of telemetry_seeds.sh, each behind the first byte that
# picks the source and the profile setting.
set -euo pipefail
out=${1:?usage: pvmf_import_seeds.sh <folder>}
mkdir -p "$out"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
"$(dirname "$0")/telemetry_seeds.sh" "$files"
for f in "$files"/*; do
  for b in 0 1 2 3; do
    { printf "\\x0$b"; cat "$f"; } >"$out/$(basename "$f").$b"
  done
done
