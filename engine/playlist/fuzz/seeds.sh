#!/usr/bin/env bash
# Writes a few serialization trees as seed documents into $1.
set -euo pipefail
out=$1
printf '%s' '{"ClassName":"SXMediaPlayerPlayListEntryVisualSolidColor","Version":1,"Properties":{"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntryVisual","Version":2,"Properties":{}},"NormalizedColorA":{"Double":0.5}}}' >"$out/solid.json"
printf '%s' '{"EnumIndexMap":{"1":{"Int32":-4},"1025":{"UInt64":18446744073709551615},"4294967296":{"GUID":"00000000-0000-0000-0000-000000000001"}}}' >"$out/index.json"
printf '%s' '{"Properties":{"d":{"Data":[0,127,-128,-1]},"s":{"String":"a\u00e9"},"b":{"BOOL":true},"e":{"Enum":3},"i":{"Int64":-9007199254740993},"x":{"Double":1e-300}}}' >"$out/kinds.json"
deep=$(printf '{"Properties":{"a":%.0s' $(seq 1 499))
printf '%s{"Int32":1}%s' "$deep" "$(printf '}}%.0s' $(seq 1 499))" >"$out/deep.json"
