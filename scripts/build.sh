#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [plain|sanitize|tsan|fuzz]   (default: plain)
# Build folders: build/, build-sanitize/, build-tsan/, build-fuzz/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-plain}
case "$kind" in
  plain)    dir=$root/build;          flags=() ;;
  sanitize) dir=$root/build-sanitize; flags=(-DKAVRO_SANITIZE=ON -DKAVRO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
  tsan)     dir=$root/build-tsan;     flags=(-DKAVRO_TSAN=ON -DKAVRO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
  fuzz)     dir=$root/build-fuzz;     flags=(-DKAVRO_FUZZ=ON -DKAVRO_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [plain|sanitize|tsan|fuzz]" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}"
fi
if [ "$kind" = fuzz ]; then
  cmake --build "$dir" --target fuzzers
else
  cmake --build "$dir"
fi
