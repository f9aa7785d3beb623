#!/usr/bin/env bash
# Builds the fuzz targets (in the sanitizer build) and runs them one after the
# other over their seeds, sharing one time budget.
#   scripts/fuzz.sh [total seconds]   (default: $KAVRO_FUZZ_SECONDS, else 300)
# The seeds are made first (their time counts against the budget); then each
# target gets an equal share of what is left, and never less than 10 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-${KAVRO_FUZZ_SECONDS:-300}}
min_per_target=10
"$root/scripts/build.sh" fuzz
dir=$root/build-sanitize
[ -s "$dir/fuzzers.txt" ] || { echo "no fuzz targets"; exit 0; }
mapfile -t targets < <(grep -v '^$' "$dir/fuzzers.txt")
deadline=$((SECONDS + total))
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/cmake/ubsan.supp

# Seeds first, so that every target gets the same share of what is left.
for entry in "${targets[@]}"; do
  name=${entry%%|*}
  seeds=${entry#*|}
  seeddir=$dir/seeds/$name
  mkdir -p "$dir/corpus/$name" "$seeddir"
  if [ -n "$seeds" ] && [ -z "$(ls -A "$seeddir")" ]; then
    "$seeds" "$seeddir" </dev/null
  fi
done

left=${#targets[@]}
for entry in "${targets[@]}"; do
  name=${entry%%|*}
  secs=$(((deadline - SECONDS) / left))
  [ "$secs" -ge "$min_per_target" ] || secs=$min_per_target
  left=$((left - 1))
  echo "== fuzzing $name for ${secs}s"
  "$dir/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=2048 \
    -artifact_prefix="$dir/fuzz/$name-" "$dir/corpus/$name" "$dir/seeds/$name"
done
