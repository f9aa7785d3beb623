#!/usr/bin/env bash
# Writes the test builder's AVCHD files into $1, with the seed
# writer built beside the fuzz targets (<build>/fuzz/, two levels above the
# seed folder <build>/seeds/<target>).
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
root=$(cd "$(dirname "$0")/../../.." && pwd)
for writer in "$out/../../fuzz/avscope_fuzz_seeds" "$root/build-sanitize/fuzz/avscope_fuzz_seeds"; do
  if [ -x "$writer" ]; then
    exec "$writer" "$out"
  fi
done
echo "seeds.sh: avscope_fuzz_seeds is not built" >&2
exit 1
