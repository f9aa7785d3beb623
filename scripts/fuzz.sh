#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while over its seeds.
#   scripts/fuzz.sh [seconds per target]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
"$root/scripts/build.sh" fuzz
dir=$root/build-fuzz
[ -s "$dir/fuzzers.txt" ] || { echo "no fuzz targets"; exit 0; }
while IFS='|' read -r name seeds; do
  [ -n "$name" ] || continue
  corpus=$dir/corpus/$name
  seeddir=$dir/seeds/$name
  mkdir -p "$corpus" "$seeddir"
  if [ -n "$seeds" ] && [ -z "$(ls -A "$seeddir")" ]; then
    "$seeds" "$seeddir" </dev/null
  fi
  echo "== fuzzing $name for ${secs}s"
  ASAN_OPTIONS=detect_leaks=1 "$dir/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 \
    -artifact_prefix="$dir/fuzz/$name-" "$corpus" "$seeddir"
done < "$dir/fuzzers.txt"
