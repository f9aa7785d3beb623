#!/usr/bin/env bash
# Writes a few location byte forms and URL texts for the bookmark fuzzer into $1.
set -euo pipefail
out=$1
printf 'kavro-bookmark 1\n{"path":"/tmp","device":"2049","inode":"12"}' >"$out/plain"
printf 'kavro-bookmark 1\n{"path":"/home/a/Day 1/a.mp4","device":"1","inode":"7","relative":"Day 1/a.mp4"}' >"$out/relative"
printf 'file:///home/a/with%%20space/%%C3%%9C.mp4' >"$out/url"
printf 'file://localhost/a/b/' >"$out/folder-url"
