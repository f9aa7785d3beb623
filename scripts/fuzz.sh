#!/usr/bin/env bash
# Builds the fuzz targets (in the sanitizer build) and runs them one after the
# other over their seeds, sharing one time budget.
#   scripts/fuzz.sh [total seconds]   (default: $KAVRO_FUZZ_SECONDS, else 300)
# Each target gets an equal share of what is left of the budget when its turn
# comes (seed making counts against it), and never less than 10 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-${KAVRO_FUZZ_SECONDS:-300}}
min_per_target=10
"$root/scripts/build.sh" fuzz
dir=$root/build-sanitize
[ -s "$dir/fuzzers.txt" ] || { echo "no fuzz targets"; exit 0; }
mapfile -t targets < <(grep -v '^$' "$dir/fuzzers.txt")
left=${#targets[@]}
deadline=$((SECONDS + total))
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/cmake/ubsan.supp
for entry in "${targets[@]}"; do
  name=${entry%%|*}
  seeds=${entry#*|}
  corpus=$dir/corpus/$name
  seeddir=$dir/seeds/$name
  mkdir -p "$corpus" "$seeddir"
  if [ -n "$seeds" ] && [ -z "$(ls -A "$seeddir")" ]; then
    "$seeds" "$seeddir" </dev/null
  fi
  secs=$(((deadline - SECONDS) / left))
  [ "$secs" -ge "$min_per_target" ] || secs=$min_per_target
  left=$((left - 1))
  echo "== fuzzing $name for ${secs}s"
  "$dir/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 \
    -artifact_prefix="$dir/fuzz/$name-" "$corpus" "$seeddir"
done
