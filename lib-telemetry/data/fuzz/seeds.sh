#!/usr/bin/env bash
# Writes time texts and small XML documents into the folder given.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/seed$i"; i=$((i + 1)); }
seed '2015-05-03T12:30:05.123Z'
seed '2015-05-03 12:30:05'
seed '5/3/09'
seed '12:30:05,5'
seed "1' 23\" 45"
seed '1985-05-03 12:00:00.25'
seed '2015-Jan-03 12:30:05.5'
seed '<Gauge a="12" b="-1" c="True" d=""><Speed>12</Speed><x a="1.5e3">t</x></Gauge>'
seed '<?xml version="1.0"?><!-- c --><r><![CDATA[<a>]]><a b="&amp;&#x41;"/></r>'
seed '<DataProfile version="1" readOnly="True"><ColumnMappings defaultPriority="2"><ColumnMapping inputColumnText="a" inputColumnMatchMode="Contains" inputColumnIgnoreCase="T" dataCategory="GPS" dataType="Speed"/></ColumnMappings><UseEuroDecimalFormat>F</UseEuroDecimalFormat><DataStartLineIndex>1</DataStartLineIndex><HeaderLines><HeaderLineIndex>0</HeaderLineIndex></HeaderLines><DataValueSeparators>,</DataValueSeparators><FileLineMatchers><FileLineMatcher dataLineIndex="0" matchText="a" matchMode="Contains" ignoreCase="T"/></FileLineMatchers></DataProfile>'
seed '<DataProfile type="pvmf" version="1" readOnly="False"><DeviceName>ZEPH</DeviceName></DataProfile>'
seed '<DataTypes><Category name="GPS" special="Required"><DataType special="Latitude">Latitude</DataType></Category></DataTypes>'
seed '<TrackDB><Tracks><Track name="t" finishLatitude="1" finishLongitude="2" topLeftLatitude="3" topLeftLongitude="4" bottomRightLatitude="5" bottomRightLongitude="6" startLatitude="7" startLongitude="8" closedCourse="True"/></Tracks></TrackDB>'
