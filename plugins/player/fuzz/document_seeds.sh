#!/bin/sh
# Seeds for the document fuzzer: page documents with and without a playback
# preset, telemetry entries, and the refused forms.
set -e
out="$1"
mkdir -p "$out"
printf '%s' '{"version":1,"playlist_interpretation_method":"template_edl_user","playlist":{"version":1,"video_tracks":{"0":{"version":1,"entries":[{"version":1,"type":"video","file_path":"a.mp4","telemetry_entry":{"version":1,"enabled":"true","files":[]}}]}},"audio_tracks":{}},"export_preset":{},"export_file_path":"./output.mp4"}' >"$out/page"
printf '%s' '{"version":1,"playlist_interpretation_method":"template_edl_user","playlist":{},"playback_preset":{"version":1,"width":1280,"height":720,"frame_rate":1001,"frame_scale":30000,"audio_sample_rate":48000}}' >"$out/preset"
printf '%s' '{"version":2,"playlist_interpretation_method":"x","playlist":{}}' >"$out/version"
printf '%s' '{"version":1,"playlist_interpretation_method":"x","playlist":{"video_tracks":{"0":null,"1":{}}}}' >"$out/tracks"
