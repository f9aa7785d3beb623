#!/usr/bin/env bash
# Writes short audio files as seeds into $1: WAV, AAC in MP4 and ADTS, MP3,
# FLAC, PCM in AVI, and PCM in GStreamer's AVI (no key flags on audio).
set -euo pipefail
out=$1
src=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=0.2")
ffmpeg -v error -y "${src[@]}" -c:a pcm_s16le "$out/tone.wav"
ffmpeg -v error -y "${src[@]}" -c:a aac -b:a 32k "$out/tone.m4a"
ffmpeg -v error -y "${src[@]}" -c:a aac -b:a 32k -f adts "$out/tone.aac"
ffmpeg -v error -y "${src[@]}" -c:a libmp3lame -b:a 32k "$out/tone.mp3" 2>/dev/null || true
ffmpeg -v error -y "${src[@]}" -c:a flac "$out/tone.flac"
ffmpeg -v error -y "${src[@]}" -c:a pcm_s16le -f avi "$out/tone.avi"
gst-launch-1.0 -q audiotestsrc num-buffers=10 ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! avimux ! \
  filesink location="$out/gst.avi" 2>/dev/null || true
