#!/usr/bin/env bash
# Writes save requests and share lists into the folder given.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
seed '{"exportInfo":{"playlist":{"video_tracks":{"0":{"entries":[{"file_path":"/m/a.mp4","playback_duration_seconds":3725.9}]}}},"export_file_path":"/m/b.mp4","export_preset":{"export_format":"mp4","width":1920,"height":1080,"frame_rate":1001,"frame_scale":30000,"export_format_properties":{"video_bit_rate":8000000},"current_date":true}},"shareInfo":[],"analyticsInfo":{"action_origin_id":"KavroPlayerModel","telemetry":{"kavro_logo":"enabled"}},"exportSource":"player","sourceKumi":"k1"}'
seed '{"exportInfo":{"playlist":{"video_tracks":{"0":{"entries":[{"file_path_sequence_implicit":{"initial_file_path":"/m/s/G001.JPG"}}]}}},"export_preset":{"export_format":"single_jpeg","width":2147483647,"height":2147483647}},"analyticsInfo":{"action_origin_id":"KavroStoryPreviewModel","sources":[{"media_id":"m","height":"1080","file_size":"99999999999999999999","moment_count":"x"}]}}'
seed '[{"shareType":"facebook","title":"T","description":"D","activities":"Ski","accessLevel":"friendsOnly","tags":["a","b",3],"media":{"guid":"g","type":"video","subtype":"clip","path":"/m/b.mp4"}}]'
seed '[{"shareType":"youtube","tags":["a"],"media":{"file_path":"/m/c.jpg","type":"burst"}},{"shareType":"nowhere"},{}]'
seed '{"exportInfo":{"export_preset":{"width":1e300,"frame_rate":-0.0,"frame_scale":NaN}}}'
