#!/usr/bin/env bash
# Small movie files made with ffmpeg: QuickTime and MP4, movie atom first and
# last, B-frames, AAC and PCM audio, time code, text and a telemetry track.
set -uo pipefail
out=$1
v=(-f lavfi -i testsrc=size=64x48:rate=15)
a=(-f lavfi -i sine=frequency=440:sample_rate=8000)
x=(-c:v libx264 -preset ultrafast -g 6 -bf 2 -pix_fmt yuv420p)
# A seed ffmpeg cannot make is skipped.
ff() { ffmpeg -nostdin -v error -y "$@" || true; }
ff "${v[@]}" "${a[@]}" -t 0.5 "${x[@]}" -c:a aac -ac 1 "$out/aac.mov"
ff "${v[@]}" "${a[@]}" -t 0.5 "${x[@]}" -c:a aac -ac 1 -movflags +faststart "$out/faststart.mp4"
ff "${v[@]}" "${a[@]}" -t 0.5 "${x[@]}" -c:a pcm_s16le -ac 1 "$out/pcm.mov"
ff "${v[@]}" -t 0.5 "${x[@]}" -timecode 01:00:00:00 "$out/timecode.mov"
printf '1\n00:00:00,000 --> 00:00:00,400\nAB\n\n' >"$out/cue.srt"
ff "${v[@]}" -i "$out/cue.srt" -t 0.5 -map 0 -map 1 "${x[@]}" -c:s mov_text \
  -metadata:s:s:0 handler_name="Kavro MET" "$out/text.mov"
rm -f "$out/cue.srt"
# The subtitle track turned into the camera's telemetry track.
[ -f "$out/text.mov" ] && LC_ALL=C sed 's/mhlrtext/mhlrmeta/g' "$out/text.mov" >"$out/telemetry.mov"
exit 0
