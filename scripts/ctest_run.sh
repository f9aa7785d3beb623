# Sourced by test.sh: run_tests DIR CTEST-ARGS... runs the tests of a build
# folder with ctest. It reads the caller's jobs (or test_jobs), limit, left,
# clock, root and flaky_list, and returns ctest's status.
# Any failed test fails the phase. When only a few failed, each is run again
# alone, only to tell the two kinds apart in the output and the phase times: a
# test that passes there failed beside the parallel run (a race or a wait too
# short for a loaded machine) and is named "failed, then passed alone: flaky";
# one that fails again fails on its own. Many failures are not run again.
retry_most=3
run_tests() {
  local dir=$1; shift
  local rc=0
  (cd "$dir" && "${clock[@]}" ctest --output-on-failure -j "${test_jobs:-$jobs}" "$@") || rc=$?
  local failed="$dir/Testing/Temporary/LastTestsFailed.log"
  if [ $rc = 0 ] || [ $rc = 124 ] || [ $rc = 137 ] || [ ! -s "$failed" ] ||
     [ "$(wc -l < "$failed")" -gt "$retry_most" ]; then
    return $rc
  fi
  local names name again=()
  names=$(cut -d: -f2- "$failed")
  echo "== failed beside the parallel run, run again alone to tell flaky ones: $(paste -sd' ' <<<"$names")"
  for name in $names; do
    [ "$limit" -le 0 ] || again=(timeout --kill-after=30 "$(left)")
    # By name: ctest's --rerun-failed takes the numbers the log holds, which
    # named another test after a run narrowed by labels.
    local one=0
    (cd "$dir" && "${again[@]}" ctest --output-on-failure -j 1 -R "^${name}\$") || one=$?
    if [ $one = 0 ]; then
      echo "== $name failed, then passed alone: flaky"
      echo "${dir#"$root"/}: $name" >>"$flaky_list"
    elif [ $one = 124 ] || [ $one = 137 ]; then
      echo "== $name: its run alone was cut by the time limit"
    else
      echo "== $name failed again alone"
    fi
  done
  return $rc
}
