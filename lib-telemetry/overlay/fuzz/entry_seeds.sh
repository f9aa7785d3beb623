#!/usr/bin/env bash
# Writes overlay XML texts like the tests' (the fuzz folder's track and
# template, other versions, missing parts, files that do not load) into the
# folder given.
set -euo pipefail
out=${1:?usage: entry_seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/entry$i.xml"; i=$((i + 1)); }
track=/tmp/kavro-entry-fuzz/track.gpx
seed "<?xml version=\"1.0\"?><TelemetryEntry version=\"1.000000\"><DataFiles><DataFiles filename=\"$track\" offset=\"-2.500000\" syncset=\"True\"/><DataFiles filename=\"$track\" offset=\"1e300\" syncset=\"False\"/></DataFiles><Templates><Template name=\"T\" enabled=\"True\"/></Templates></TelemetryEntry>"
seed '<TelemetryEntry version="1"><DataFiles/><Templates><Template name="T" enabled="False"/></Templates></TelemetryEntry>'
seed "<TelemetryEntry version=\"1\"><DataFiles><DataFiles filename=\"$track\" offset=\"nan\" syncset=\"t\"/></DataFiles><Templates><Template name=\"T\"/></Templates></TelemetryEntry>"
seed '<TelemetryEntry version="2"><DataFiles/><Templates><Template name="T"/></Templates></TelemetryEntry>'
seed '<TelemetryEntry version="1"><DataFiles><DataFiles filename="/nowhere.gpx" offset="0" syncset="True"/></DataFiles></TelemetryEntry>'
seed '<TelemetryEntry version="1"><DataFiles><DataFiles offset="0"/></DataFiles><Templates><Template name="none"/></Templates></TelemetryEntry>'
seed '<TelemetryEntry><Templates/></TelemetryEntry>'
