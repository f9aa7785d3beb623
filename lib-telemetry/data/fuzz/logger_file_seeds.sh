#!/usr/bin/env bash
# Logger files for the CSV and GPX fuzz target: gpsbabel's GPX 1.1 (with
# Garmin extensions), GPX 1.0 and unicsv forms of a small track, random
# waypoints, and AiM and DriftBox files; each behind the byte that picks
# its importer.
set -euo pipefail
out=${1:?usage: logger_file_seeds.sh <folder>}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo "Latitude,Longitude,Altitude,Date,Time,Heartrate,Cadence,Temperature"
  for i in $(seq 0 11); do
    s=$((i / 2))
    printf '47.%06d,8.%06d,%d.5,2015/03/01,10:00:%02d,%d,%d,21.%d\n' $((100000 + i * 7)) $((500000 + i * 9)) \
      $((500 + i)) "$s" $((120 + i)) $((80 + i)) "$i"
  done
  echo "47.2,8.6,510,,,130,90,22"
} >"$work/track.csv"
babel() { gpsbabel -t -i unicsv -f "$work/track.csv" -x transform,trk=wpt,del "$@"; }
babel -o gpx,gpxver=1.1,garminextensions=1 -F "$work/track11.gpx"
babel -o gpx,gpxver=1.0 -F "$work/track10.gpx"
gpsbabel -t -i gpx -f "$work/track11.gpx" -o unicsv -F "$work/unicsv.csv"
gpsbabel -i random,points=5,seed=3 -f x -o gpx -F "$work/waypoints.gpx"
for f in track11.gpx track10.gpx waypoints.gpx; do
  { printf '\x04'; cat "$work/$f"; } >"$out/$f"
done
{ printf '\x00'; cat "$work/unicsv.csv"; } >"$out/unicsv.csv"
{ printf '\x00'; printf 'Time,Date,Clock,Speed\ns,d,c,m/s\n1.5,2015-03-01,10:00:00,3\n2,2015-03-01,10:00:01.5,12.5S\n'; } \
  >"$out/dates.csv"
{ printf '\x01'; printf 'Time;Speed\ns;km/h\n"0,5";"1,25"\n1,5;N\n'; } >"$out/euro.csv"
{
  printf '\x02'
  printf '"Format","AiM CSV File"\n"Date","2015-03-01"\n"Time","10:00:00"\n"Beacon Markers","60.5","121.0"\n\n'
  printf '"Time","GPS Speed"\n"s","km/h"\n"1","2"\n"1","2"\n\n"0","36"\n"10","36"\n"0","36"\n"5","36"\n'
} >"$out/aim.csv"
{
  printf '\x03'
  printf '[header]\nLog Rate (Hz) : 20\n[column names]\ntime,lat,long\n[data]\n0,47.1,8.5\n"0" , "47.2","8.6"\n'
} >"$out/driftbox.csv"
