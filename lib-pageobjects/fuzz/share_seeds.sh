#!/usr/bin/env bash
# Writes share page texts (each after the byte that picks its slot, see
# share_page_text_fuzzer.cpp) and provider answers into the folder given.
set -euo pipefail
out=${1:?usage: share_seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf "$1" > "$out/seed$i"; printf '%s' "$2" >> "$out/seed$i"; i=$((i + 1)); }
seed '\x00' '[{"shareType":"youtube","title":"T","activities":"x","accessLevel":"unlisted","tags":["a",1,"b"],"analyticsInfo":{"action_origin_id":"o"},"media":{"kumi":"k","type":"burst","item_count":3,"path":"/m/KVRO0041.JPG","file_size_bytes":10,"has_telemetry":true},"telemetryEntry":{"telemetry_entry":{"g":1}}}]'
seed '\x00' '[{"shareType":"facebook","description":"d","tags":["t"],"media":[{"kumi":"a","type":"video","subtype":"clip","file_path":"/a.MP4","file_size":5},{"type":"timelapse","item_count":2,"path":"/t/G0099.JPG"}]}]'
seed '\x01' '{"title":"P","media":[{"kumi":"k","type":"photo","subtype":"export","path":"/p/P001.JPG","item_count":2}]}'
seed '\x02' '{"immediate":1}'
seed '' '{"access_token":"a","refresh_token":"r","expires_in":3600}'
seed '' '{"items":[{"status":{"isLinked":false}},{"status":{"isLinked":true}}]}'
seed '' '{"device_code":"d","user_code":"U","verification_url":"https://example.com/device","interval":5}'
