#!/usr/bin/env bash
# Builds the fuzz targets (in the sanitizer build) and runs them over their
# seeds, one per core at once, within one wall-time budget.
#   scripts/fuzz.sh [total seconds]   (default: $KAVRO_FUZZ_SECONDS, else 150)
# The seeds are made first (their time counts against the budget); then each
# round of targets gets an equal share of what is left, never less than 5 s.
# One input that runs longer than two minutes counts as a hang and fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-${KAVRO_FUZZ_SECONDS:-150}}
min_per_target=5
"$root/scripts/build.sh" fuzz
dir=$root/build-sanitize
[ -s "$dir/fuzzers.txt" ] || { echo "no fuzz targets"; exit 0; }
mapfile -t targets < <(grep -v '^$' "$dir/fuzzers.txt")
deadline=$((SECONDS + total))
# See cmake/Kavro.cmake for intercept_tls_get_addr.
export ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/cmake/ubsan.supp
# The libraries that keep caches to the end on purpose (fontconfig's, for the
# targets that draw text), as the sanitizer tests run them.
export LSAN_OPTIONS=suppressions=$root/cmake/lsan.supp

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

# One target per core at once; each round of targets gets an equal share of
# what is left. Each target's output goes to its own log, printed when it ends.
parallel=$(nproc)
running=0
failed=0
finish_one() {
  local status=0
  wait -n || status=$?
  running=$((running - 1))
  [ "$status" = 0 ] || failed=1
}
rounds_left=$(( (${#targets[@]} + parallel - 1) / parallel ))
secs=0
for i in "${!targets[@]}"; do
  entry=${targets[$i]}
  name=${entry%%|*}
  if [ $((i % parallel)) = 0 ]; then
    while [ $running -gt 0 ]; do finish_one; done
    secs=$(((deadline - SECONDS) / rounds_left))
    [ "$secs" -ge "$min_per_target" ] || secs=$min_per_target
    rounds_left=$((rounds_left - 1))
  fi
  echo "== fuzzing $name for ${secs}s"
  (
    log=$dir/fuzz/$name.log
    if "$dir/fuzz/$name" -max_total_time="$secs" -timeout=120 -rss_limit_mb=2048 \
         -artifact_prefix="$dir/fuzz/$name-" "$dir/corpus/$name" "$dir/seeds/$name" >"$log" 2>&1; then
      echo "== $name: $(grep -E '^(#[0-9]+|Done)' "$log" | tail -n 1)"
    else
      echo "== $name FAILED"; cat "$log"; exit 1
    fi
  ) &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do finish_one; done
[ "$failed" = 0 ] || { echo "a fuzz target failed" >&2; exit 1; }
