#!/usr/bin/env bash
# Writes the intermediate codec's encoder-made samples and look blocks into
# $1 with the seed writer of the sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
"$root/build-sanitize/fuzz/sxhd_seed_writer" "$1"
