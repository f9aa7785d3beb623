#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [plain|sanitize|fuzz|tsan]   (default: plain)
# With KAVRO_BUILD_LABEL set to a ctest label, only the tests carrying it (and
# what they link) are built, less those matching KAVRO_BUILD_TESTS_SKIP: the
# ThreadSanitizer run needs no more. KAVRO_BUILD_TARGET names another target
# than "all" (run.sh builds just the application bundle).
# Build folders: build/ (gcc), build-sanitize/ (clang with AddressSanitizer,
# UBSan and the libFuzzer hooks: its tests and fuzz targets share one set of
# objects; "fuzz" builds just the fuzz targets there), build-tsan/ (gcc).
# Every folder uses Ninja and ccache; a folder whose configuration changed is
# configured afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-plain}
# Debug information is line tables only (-g1): every backtrace and sanitizer
# report keeps its file:line, and the builds take a third less time than with
# full variable information (configure a folder of your own for a debugger).
plain_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2\ -g1\ -DNDEBUG -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2\ -g1\ -DNDEBUG)
sanitize_flags=(-DKAVRO_SANITIZE=ON -DKAVRO_FUZZ=ON -DKAVRO_BENCH=OFF
                -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1\ -O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1\ -O1)
target=${KAVRO_BUILD_TARGET:-all}
case "$kind" in
  plain)    dir=$root/build;          flags=("${plain_flags[@]}") ;;
  sanitize) dir=$root/build-sanitize; flags=("${sanitize_flags[@]}") ;;
  fuzz)     dir=$root/build-sanitize; flags=("${sanitize_flags[@]}"); target=fuzzers ;;
  tsan)     dir=$root/build-tsan;     flags=(-DKAVRO_TSAN=ON -DKAVRO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
                                               -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1) ;;
  *) echo "usage: $0 [plain|sanitize|fuzz|tsan]" >&2; exit 2 ;;
esac

# ccache: paths below the tree are hashed relative to it, and the build folder
# is left out of the hash, so clones and worktrees share their objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

stamp="${flags[*]}"
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/kavro-configuration" 2>/dev/null)" != "$stamp" ]; then
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}"
  printf '%s' "$stamp" >"$dir/kavro-configuration"
fi
targets=("$target")
if [ -n "${KAVRO_BUILD_LABEL:-}" ]; then
  # The test list comes from the configuration, so it is brought up to date
  # first: a folder configured before a test was added or labelled would
  # otherwise leave that test unbuilt.
  cmake "$dir" >/dev/null
  # Each test is named after its executable target.
  skip=${KAVRO_BUILD_TESTS_SKIP:-^$}
  mapfile -t targets < <(cd "$dir" && ctest -N -L "$KAVRO_BUILD_LABEL" -E "$skip" -LE long |
                         sed -n 's/^ *Test *#[0-9]*: *//p')
  [ ${#targets[@]} -gt 0 ] || { echo "no test carries the label $KAVRO_BUILD_LABEL" >&2; exit 1; }
fi
cmake --build "$dir" --target "${targets[@]}"
