#!/usr/bin/env bash
# Writes a few clipboard items as seed documents into $1: a solid colour on
# its own (version 1), a solid colour with a silence (version 0, index keys)
# and an item with only the ignored index key.
set -euo pipefail
out=$1
solid='{"ClassName":"SXMediaPlayerPlayListEntryVisualSolidColor","Version":1,"Properties":{"BaseClass":{"ClassName":"SXMediaPlayerPlayListEntryVisual","Version":2,"Properties":{}},"NormalizedColorA":{"Double":0.5}}}'
silence='{"ClassName":"SXMediaPlayerPlayListEntryAudibleSilence","Version":1,"Properties":{}}'
item='"ClassName":"SXMediaPlayerClipboardRepresentationPlayListEntry"'
printf '{%s,"Version":1,"Properties":{"EntryVisual":%s}}' "$item" "$solid" >"$out/visual.json"
printf '{%s,"Version":0,"EnumIndexMap":{"1026":%s,"1027":%s}}' "$item" "$solid" "$silence" >"$out/both_v0.json"
printf '{%s,"Version":1,"Properties":{"EntryIndex":{"UInt32":3}}}' "$item" >"$out/index_only.json"
