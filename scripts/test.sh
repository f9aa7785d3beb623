#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests, and prints how long each
# phase took.
#   scripts/test.sh             the plain build and its tests
#   scripts/test.sh --sanitize  then the clang AddressSanitizer/UBSan build and its tests
#   scripts/test.sh --all       then the ThreadSanitizer build with the tests the
#                               README names for it, the fuzz targets, and the
#                               tests labelled "long" in both builds
# Environment:
#   KAVRO_FUZZ_SECONDS  wall time of the fuzzing phase (default 150; the targets
#                       run one per core at once, at least 10 s each)
#   KAVRO_TIME_LIMIT    seconds the whole run may take (default: no limit). The
#                       optional phases are dropped, fuzzing first, then the
#                       long tests, then the ThreadSanitizer run, then the
#                       sanitizer run, when their estimate
#                       (scaled from what the plain build and tests took) does
#                       not fit in what is left.
#   KAVRO_START_TIME    epoch seconds the clock started at (default: now)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
case "$mode" in
  ""|--sanitize|--all) ;;
  *) echo "usage: $0 [--sanitize|--all]" >&2; exit 2 ;;
esac
jobs=$(nproc)
start=${KAVRO_START_TIME:-$(date +%s)}
limit=${KAVRO_TIME_LIMIT:-0}
fuzz_total=${KAVRO_FUZZ_SECONDS:-150}

# Estimates, as multiples of the plain build plus its tests ("yardstick"),
# measured on this tree with a cold and with a warm ccache: the clang sanitizer
# build with its tests takes 2 to 2.5 times the yardstick, the long tests of
# both builds about half of it. Each is rounded up.
sanitize_factor=3
long_factor=1
fuzz_per_target=10

times=()
elapsed() { echo $(($(date +%s) - start)); }
left() { echo $((limit - $(elapsed))); }
phase() {
  local name=$1; shift
  local t0
  t0=$(date +%s)
  echo "== $name"
  "$@"
  local took=$(($(date +%s) - t0))
  times+=("$(printf '%-16s %5d s' "$name" "$took")")
  echo "== $name took ${took}s"
  last_took=$took
}
skip() {
  times+=("$(printf '%-16s  skipped: %s' "$1" "$2")")
  echo "== $1 skipped: $2"
}
summary() {
  echo "== phase times"
  printf '   %s\n' "${times[@]}"
  printf '   %-16s %5d s\n' total "$(elapsed)"
}
trap summary EXIT

run_tests() {
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}
sanitized=0
run_long_tests() {
  run_tests "$root/build" -L long
  if [ $sanitized = 1 ]; then
    run_tests "$root/build-sanitize" -L long
  fi
}
fits() {  # fits SECONDS: true without a limit or when SECONDS fit in what is left
  [ "$limit" -le 0 ] || [ "$1" -le "$(left)" ]
}

phase deps "$root/scripts/deps.sh"
phase "plain build" "$root/scripts/build.sh" plain
yardstick=$last_took
phase tests run_tests "$root/build" -LE long
yardstick=$((yardstick + last_took))

want_sanitize=0; want_tsan=0; want_fuzz=0; want_long=0
[ "$mode" = --sanitize ] || [ "$mode" = --all ] && want_sanitize=1
[ "$mode" = --all ] && want_tsan=1 && want_fuzz=1 && want_long=1
# The tests that run under ThreadSanitizer (README).
tsan_tests='^(ktl|kcore|kavro_json|msgbus_client|compat_xpc|compat_dispatch|PVProcessExecutor|engine_render|tarnwell)_|^engine_player_(audiblizer_threads|visualization_thread|audio_threads|player|player_frames|player_clock)_test$|^kil_(error|filter|opengl_context|rowmgr|pipeline)_test|^engine_playlist_model_playlist_threads_test|^engine_importers_h264_(ring_buffer|asset_reader|importer)_test|^engine_importers_sxhd_(fetcher|threads)_test|^engine_retiming_generator_threads_test$|^plugin_shell_'
# Tests that draw through X11 windows stay out: Mesa's software driver reports
# races inside its own library there.
tsan_skip='_x11_test$'

est_sanitize=$((sanitize_factor * yardstick))
est_long=$((long_factor * yardstick))
est_tsan=$((sanitize_factor * yardstick))
fuzzers=$(grep -rhE --include=CMakeLists.txt --exclude-dir='build*' '^\s*kavro_fuzzer\(' "$root" | wc -l)
# fuzz.sh runs one target per core at once.
est_fuzz_least=$(( (fuzzers + jobs - 1) / jobs * fuzz_per_target))

if [ $want_sanitize = 1 ]; then
  if fits "$est_sanitize"; then
    phase "sanitizer build" "$root/scripts/build.sh" sanitize
    phase "sanitizer tests" run_tests "$root/build-sanitize" -LE long
    sanitized=1
  else
    skip "sanitizer run" "about ${est_sanitize}s needed, $(left)s left of ${limit}s"
  fi
fi
if [ $want_tsan = 1 ]; then
  if fits "$((est_tsan + est_long))"; then
    phase "tsan build" env KAVRO_BUILD_TESTS="$tsan_tests" KAVRO_BUILD_TESTS_SKIP="$tsan_skip" \
      "$root/scripts/build.sh" tsan
    phase "tsan tests" run_tests "$root/build-tsan" -R "$tsan_tests" -E "$tsan_skip" -LE long
  else
    skip "tsan run" "about ${est_tsan}s needed, $(left)s left of ${limit}s"
  fi
fi
if [ $want_fuzz = 1 ]; then
  reserve=0
  [ $want_long = 1 ] && reserve=$est_long
  budget=$fuzz_total
  if [ "$limit" -gt 0 ] && [ $(($(left) - reserve)) -lt "$budget" ]; then
    budget=$(($(left) - reserve))
  fi
  # Fuzzing needs the fuzz targets built (done by the sanitizer build).
  [ -f "$root/build-sanitize/build.ninja" ] || budget=$((budget - est_sanitize / 2))
  if [ "$budget" -ge "$est_fuzz_least" ]; then
    [ "$budget" -lt "$fuzz_total" ] && echo "== fuzzing budget cut to ${budget}s to fit the time limit"
    phase fuzzing "$root/scripts/fuzz.sh" "$budget"
  else
    skip fuzzing "$fuzzers targets need at least ${est_fuzz_least}s, $(left)s left of ${limit}s"
  fi
fi
if [ $want_long = 1 ]; then
  if fits "$est_long"; then
    phase "long tests" run_long_tests
  else
    skip "long tests" "about ${est_long}s needed, $(left)s left of ${limit}s"
  fi
fi
echo "All tests passed."
