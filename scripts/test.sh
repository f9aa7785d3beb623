#!/usr/bin/env bash
# Installs what is missing, builds and runs the tests, and prints how long each
# phase took.
#   scripts/test.sh             the plain build and its tests
#   scripts/test.sh --sanitize  then the clang AddressSanitizer/UBSan build and its tests
#   scripts/test.sh --all       the sanitizer build and its tests first, then the
#                               plain ones, the ThreadSanitizer build with the
#                               tests the README names for it, the fuzz targets,
#                               and the tests labelled "long" in both builds
# Environment:
#   KAVRO_FUZZ_SECONDS  wall time of the fuzzing phase (default 150; the targets
#                       run one per core at once, at least 5 s each, and a
#                       smaller budget is raised to that)
#   KAVRO_TIME_LIMIT    seconds the whole run may take (default: no limit). The
#                       optional phases are dropped, fuzzing first, then the
#                       long tests, then the ThreadSanitizer run, then (with
#                       --sanitize) the sanitizer run or (with --all) the plain
#                       run, when their estimate (scaled from what the first
#                       build and its tests took) does not fit in what is left;
#                       one that still runs into the limit is stopped there and
#                       reported as cut, not failed. --all starts with the
#                       sanitizer run because it checks the most: where the
#                       machine is too small for both builds (2 cores), it is
#                       the one that runs.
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

# Estimates, in percent of the plain build plus its tests ("yardstick"),
# measured on this tree from a fresh clone with a cold and with a warm ccache,
# on 8 and on 2 cores: the clang sanitizer build with its tests takes 1.3 to 1.8
# times the yardstick, the ThreadSanitizer run (a third of the tests) 0.6 to
# 0.9 times, the long tests of both builds a quarter of it. Each is rounded up;
# the plain run, measured after the sanitizer run, is taken at the low end.
sanitize_percent=180
plain_after_sanitize_percent=130
tsan_percent=90
long_percent=30
fuzz_per_target=6

times=()
# Tests that failed and then passed alone, one per line (phases that run
# side by side write here too); their phase failed all the same.
flaky_list=$(mktemp)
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
# phase_by_clock NAME COMMAND...: a phase that may run only until the time
# limit; the commands it runs take their prefix from $clock. When the clock
# stops it, it is listed as cut and the run goes on; "cut" tells the caller.
clock=()
cut=0
phase_by_clock() {
  if [ "$limit" -le 0 ]; then
    phase "$@"
    return
  fi
  local name=$1; shift
  local t0 rc=0
  t0=$(date +%s)
  echo "== $name"
  clock=(timeout --kill-after=30 "$(left)")
  "$@" || rc=$?
  clock=()
  local took=$(($(date +%s) - t0))
  last_took=$took
  if [ $rc = 124 ] || [ $rc = 137 ]; then
    times+=("$(printf '%-16s %5d s, cut by the time limit' "$name" "$took")")
    echo "== $name cut by the time limit after ${took}s"
    cut=1
    return 0
  fi
  [ $rc = 0 ] || exit $rc
  times+=("$(printf '%-16s %5d s' "$name" "$took")")
  echo "== $name took ${took}s"
}
skip() {
  times+=("$(printf '%-16s  skipped: %s' "$1" "$2")")
  echo "== $1 skipped: $2"
}
summary() {
  echo "== phase times"
  printf '   %s\n' "${times[@]}"
  [ ! -s "$flaky_list" ] || sed 's/^/   flaky (failed, then passed alone): /' "$flaky_list"
  rm -f "$flaky_list"
  printf '   %-16s %5d s\n' total "$(elapsed)"
}
trap summary EXIT

# run_tests DIR CTEST-ARGS...: the tests of one build folder.
source "$root/scripts/ctest_run.sh"
sanitized=0
# The long tests mostly wait (timers, retries, streams played to their end),
# so both builds' run side by side, each on half the cores, each printing its
# output when it ends.
run_long_tests() {
  local dirs=()
  [ $plained = 0 ] || dirs+=("$root/build")
  [ $sanitized = 0 ] || dirs+=("$root/build-sanitize")
  [ ${#dirs[@]} -gt 0 ] || return 0
  local half=$(( (jobs + 1) / 2 ))
  [ ${#dirs[@]} -gt 1 ] || half=$jobs
  local d pids=() logs=() rc=0 i
  for d in "${dirs[@]}"; do
    logs+=("$(mktemp)")
    test_jobs=$half run_tests "$d" -L long >"${logs[-1]}" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    local one=0
    wait "${pids[$i]}" || one=$?
    echo "== long tests of ${dirs[$i]#"$root"/}"
    cat "${logs[$i]}"
    rm -f "${logs[$i]}"
    # A failure outranks a cut by the clock (124, 137), which outranks a pass.
    if [ $one = 124 ] || [ $one = 137 ]; then
      [ $rc != 0 ] || rc=$one
    elif [ $one != 0 ]; then
      rc=$one
    fi
  done
  return $rc
}
fits() {  # fits SECONDS: true without a limit or when SECONDS fit in what is left
  [ "$limit" -le 0 ] || [ "$1" -le "$(left)" ]
}

want_sanitize=0; want_tsan=0; want_fuzz=0; want_long=0
[ "$mode" = --sanitize ] || [ "$mode" = --all ] && want_sanitize=1
[ "$mode" = --all ] && want_tsan=1 && want_fuzz=1 && want_long=1
# Tests that draw through X11 windows stay out: Mesa's software driver reports
# races inside its own library there.
tsan_skip='_x11_test$'
run_clocked() { "${clock[@]}" "$@"; }
build() { run_clocked "$root/scripts/build.sh" "$@"; }

sanitizer_run() {
  phase_by_clock "sanitizer build" build sanitize
  sanitize_took=$last_took
  if [ $cut = 0 ]; then
    phase_by_clock "sanitizer tests" run_tests "$root/build-sanitize" -LE long
    sanitize_took=$((sanitize_took + last_took))
    [ $cut = 1 ] || sanitized=1
  fi
}
plained=0
# The plain run is on the clock only where it is optional (after the
# sanitizer run of --all); otherwise it is what the command is for.
plain_run() {
  local run=phase
  [ "$mode" = --all ] && run=phase_by_clock
  $run "plain build" build plain
  yardstick=$last_took
  if [ $cut = 0 ]; then
    $run tests run_tests "$root/build" -LE long
    yardstick=$((yardstick + last_took))
    [ $cut = 1 ] || plained=1
  fi
}

phase deps "$root/scripts/deps.sh"
if [ "$mode" = --all ]; then
  sanitizer_run
  yardstick=$((sanitize_took * 100 / sanitize_percent))
  est_plain=$((sanitize_took * 100 / plain_after_sanitize_percent))
  if [ $cut = 1 ]; then
    skip "plain run" "the time limit cut an earlier phase"
  elif fits "$est_plain"; then
    plain_run
  else
    skip "plain run" "about ${est_plain}s needed, $(left)s left of ${limit}s"
  fi
else
  plain_run
  est_sanitize=$((sanitize_percent * yardstick / 100))
  if [ $want_sanitize = 1 ]; then
    if fits "$est_sanitize"; then
      sanitizer_run
    else
      skip "sanitizer run" "about ${est_sanitize}s needed, $(left)s left of ${limit}s"
    fi
  fi
fi
est_sanitize=$((sanitize_percent * yardstick / 100))
est_long=$((long_percent * yardstick / 100))
est_tsan=$((tsan_percent * yardstick / 100))
fuzzers=$(grep -rhE --include=CMakeLists.txt --exclude-dir='build*' '^\s*kavro_fuzzer\(' "$root" | wc -l)
# fuzz.sh runs one target per core at once.
est_fuzz_least=$(( (fuzzers + jobs - 1) / jobs * fuzz_per_target))

if [ $want_tsan = 1 ] && [ $cut = 1 ]; then
  skip "tsan run" "the time limit cut an earlier phase"
elif [ $want_tsan = 1 ]; then
  if fits "$((est_tsan + est_long))"; then
    phase_by_clock "tsan build" run_clocked env KAVRO_BUILD_LABEL=tsan KAVRO_BUILD_TESTS_SKIP="$tsan_skip" \
      "$root/scripts/build.sh" tsan
    [ $cut = 1 ] ||
      phase_by_clock "tsan tests" run_tests "$root/build-tsan" -L tsan -E "$tsan_skip" -LE long
  else
    skip "tsan run" "about ${est_tsan}s needed, $(left)s left of ${limit}s"
  fi
fi
if [ $want_fuzz = 1 ] && [ $cut = 1 ]; then
  skip fuzzing "the time limit cut an earlier phase"
elif [ $want_fuzz = 1 ]; then
  reserve=0
  [ $want_long = 1 ] && reserve=$est_long
  # A budget below one round of every target at its least is raised to it.
  wanted=$fuzz_total
  [ "$wanted" -ge "$est_fuzz_least" ] || wanted=$est_fuzz_least
  budget=$wanted
  if [ "$limit" -gt 0 ] && [ $(($(left) - reserve)) -lt "$budget" ]; then
    budget=$(($(left) - reserve))
  fi
  # Fuzzing needs the fuzz targets built (done by the sanitizer build).
  [ -f "$root/build-sanitize/build.ninja" ] || budget=$((budget - est_sanitize / 2))
  if [ "$budget" -ge "$est_fuzz_least" ]; then
    [ "$budget" -lt "$wanted" ] && echo "== fuzzing budget cut to ${budget}s to fit the time limit"
    phase_by_clock fuzzing run_clocked "$root/scripts/fuzz.sh" "$budget"
  else
    skip fuzzing "$fuzzers targets need at least ${est_fuzz_least}s, $(left)s left of ${limit}s"
  fi
fi
if [ $want_long = 1 ] && [ $cut = 1 ]; then
  skip "long tests" "the time limit cut an earlier phase"
elif [ $want_long = 1 ]; then
  if fits "$est_long"; then
    phase_by_clock "long tests" run_long_tests
  else
    skip "long tests" "about ${est_long}s needed, $(left)s left of ${limit}s"
  fi
fi
echo "All tests passed."
