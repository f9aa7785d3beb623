#!/usr/bin/env bash
# Writes music-service texts into the folder given: even first bytes for the
# message classes, odd ones for payloads on every answer topic.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
seed '0{"msgGUID":"Music::PVMusicCatalogResponseMsg","sender":"music","MusicCatalog":"{\"songs\":[]}"}'
seed '0{"msgGUID":"Music::PVSongTemplateResponseMsg","SongId":7,"SongFilePath":"/m/a.m4a","SongTemplate":"{\"marks\":[0.1]}"}'
seed '0{"msgGUID":"Music::PVWaveformDataResponseMsg","SongId":"12","DurationSecs":30,"NumSamples":4,"OffsetStartKey":5,"OffsetDurationKey":10,"WaveformDataKey":"[0,1,0.5,0]"}'
seed '0{"msgGUID":"Music::PVSongUpdateMsg","SongId":true,"SongInfoJSON":"{}"}'
seed '0{"SongId":2147483648,"DefaultSong":null}'
seed '1{"msgGUID":"Music::PVSongDownloadingMsg","SongId":3}'
seed '1{"msgGUID":"Music::PVMusicVideoCatalogResponseMsg","VideoCatalogKey":"[]"}'
seed '1{"msgGUID":"Music::PVSongDownloadingMsg"'
