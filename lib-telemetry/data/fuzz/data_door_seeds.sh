#!/usr/bin/env bash
# Seeds for the data file door: a small track as gpsbabel writes it in GPX
# and in its universal CSV, each behind the byte that picks the extension
# (0 GPX, 1 CSV, 2 text).
set -euo pipefail
out=${1:?usage: data_door_seeds.sh <folder>}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A lap and a half round a small loop, one point a second.
python3 - "$work/track.csv" <<'PY'
import math, sys
with open(sys.argv[1], "w") as f:
    f.write("lat,lon,ele,speed,utc_d,utc_t\n")
    for i in range(30):
        a = 2 * math.pi * i / 20
        f.write("%.6f,%.6f,%.1f,%.1f,2016/01/02,03:04:%02d\n" % (37.7 + 0.001 * math.sin(a), -122.4 + 0.001 * math.cos(a), 10 + i, 8.5, i))
PY
gpsbabel -t -i unicsv -f "$work/track.csv" -o gpx,gpxver=1.1 -F "$work/track.gpx"
gpsbabel -t -i unicsv -f "$work/track.csv" -o unicsv -F "$work/unicsv.csv"
{ printf '\x00'; cat "$work/track.gpx"; } >"$out/track.gpx.0"
{ printf '\x01'; cat "$work/unicsv.csv"; } >"$out/unicsv.1"
{ printf '\x02'; cat "$work/unicsv.csv"; } >"$out/unicsv.2"
# The same track whose last point is a month later: a row every 0.1 s
# between makes millions of rows from a few lines.
sed '$ s|2016/01/02|2016/02/02|' "$work/unicsv.csv" >"$work/month.csv"
{ printf '\x01'; cat "$work/month.csv"; } >"$out/month.1"
