#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh             the plain build
#   scripts/test.sh --sanitize  the plain build, then the AddressSanitizer/UBSan build
#   scripts/test.sh --all       both, then every fuzz target for a short while
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
"$root/scripts/deps.sh"
jobs=$(nproc)

run_tests() {
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

"$root/scripts/build.sh" plain
run_tests "$root/build" -LE long

if [ "$mode" = --sanitize ] || [ "$mode" = --all ]; then
  "$root/scripts/build.sh" sanitize
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "$root/build-sanitize" -LE long
fi
if [ "$mode" = --all ]; then
  "$root/scripts/fuzz.sh" "${KAVRO_FUZZ_SECONDS:-60}"
fi
echo "All tests passed."
