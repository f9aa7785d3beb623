#!/usr/bin/env bash
# Writes gauge files like the tests' (shapes, a bar, pictures of the fuzz
# folder, inputs, thumbnail colours, translucent and refused sizes) into the
# folder given.
set -euo pipefail
out=${1:?usage: gauge_seeds.sh <folder>}
mkdir -p "$out"
i=0
seed() { printf '%s' "$1" > "$out/gauge$i.xml"; i=$((i + 1)); }
rect='<FilledRectangle x="2.5" y="3.25" width="40" height="30" transparency="1" red="255" green="128" blue="0"/>'
shapes="<Components>$rect"'<FilledEllipse x="35" y="28" horizontalRadius="20" verticalRadius="14" transparency="0.6" red="0" green="60" blue="255"/><Rectangle x="5" y="30" width="50" height="15" penWidth="3" transparency="1" red="20" green="200" blue="20"/></Components>'
seed "<Gauge width=\"60\" height=\"50\" transparency=\"0.45\">$shapes</Gauge>"
seed "<Gauge version=\"3\" x=\"4\" y=\"5\" readOnly=\"True\" width=\"60.5\" height=\"50\" visible=\"true\" localizationKey=\" k \" thumbnailBackgroundTransparency=\"0.5\" thumbnailBackgroundRed=\"1\" thumbnailBackgroundGreen=\"2\" thumbnailBackgroundBlue=\"300\">$shapes<Inputs><Input category=\"GPS\" name=\"Speed (mph)\" fromFastestLapSamePos=\"True\">Value</Input></Inputs></Gauge>"
seed '<Gauge width="64" height="64"><Components><Bar x="3" y="4" width="50" height="8" minValue="0" maxValue="100" direction="LeftToRight" startTransparency="1" startRed="255" startGreen="0" startBlue="0" endTransparency="1" endRed="0" endGreen="0" endBlue="255"><Inputs><Input name="Value">Value</Input></Inputs></Bar></Components><Inputs><Input category="GPS" name="Speed (mph)">Value</Input></Inputs></Gauge>'
seed '<Gauge width="64" height="64" transparency="0.5"><Components><Image x="1" y="2" transparency="0.8" src="p.bmp" width="40.5" height="20.2"><Components><Image transparency="1" src="p.bmp"/></Components></Image><Image transparency="1" src="missing.png" width="9" height="9"/><Image transparency="1" src=""/></Components></Gauge>'
seed "<Gauge width=\"nan\" height=\"50\" transparency=\"0.5\">$shapes</Gauge>"
seed '<Gauge width="1e30" height="-4" transparency="0.3"><Components><Image transparency="1" src="p.bmp" width="inf" height="nan"/></Components></Gauge>'
seed '<Gauge width="10" height="10" transparency="0"><Components><Gauge width="1" height="1"/><Unknown/></Components><Inputs><Input category="Nowhere" name="x"/></Inputs></Gauge>'
font='fontRectWidth="60" fontRectHeight="20" fontFace="Liberation Sans" localizationFontFaceKey="" fontSize="12" fontBold="True" fontItalic="False" fontUnderline="False" fontDirection="horizontal" fontAlign="right" fontVAlign="bottom" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255"'
seed "<Gauge width=\"64\" height=\"64\" transparency=\"0.6\"><Components><Text x=\"2\" y=\"2\" text=\"Speed\" localizationKey=\" k \" $font/><DynamicText x=\"2\" y=\"30\" displayType=\"Running Time\" decimalPrecision=\"2\" showPlus=\"True\" restrictRange=\"True\" restrictedMinValue=\"0\" restrictedMaxValue=\"100\" $font><Inputs><Input name=\"Value\">Value</Input></Inputs></DynamicText></Components><Inputs><Input category=\"GPS\" name=\"Speed (mph)\">Value</Input></Inputs></Gauge>"
for type in 'Integer' 'Degrees, Minutes, Seconds' 'Time: hh:mm:ss.ff tt' 'Date: Long' 'Time'; do
  seed "<Gauge width=\"64\" height=\"64\"><Components><DynamicText displayType=\"$type\" decimalPrecision=\"-7\" $font/></Components></Gauge>"
done
seed "<Gauge width=\"64\" height=\"64\"><Components><DynamicText displayType=\"Decimal\" decimalPrecision=\"2000000000\" $font/></Components></Gauge>"
srcs='src0="p.bmp" src1="p.bmp" src2="p.bmp" src3="p.bmp" src4="p.bmp" src5="p.bmp" src6="p.bmp" src7="p.bmp" src8="p.bmp" src9="p.bmp"'
seed "<Gauge width=\"64\" height=\"64\" transparency=\"0.5\"><Components><Digit x=\"1\" y=\"1\" transparency=\"1\" divisor=\"10\" valueType=\"Seconds\" width=\"20.5\" height=\"30\" $srcs><Inputs><Input name=\"Value\">Value</Input></Inputs></Digit><Digit transparency=\"1\" divisor=\"0\" valueType=\"Minutes\" width=\"8\" height=\"8\" $srcs/><Digit transparency=\"1\" divisor=\"1\" $srcs/></Components><Inputs><Input category=\"GPS\" name=\"Speed (mph)\">Value</Input></Inputs></Gauge>"
ticks='minorTickUnit="5" minorTickLength="5" minorTickPenWidth="1" minorTickTransparency="1" minorTickRed="255" minorTickGreen="0" minorTickBlue="0" majorTickUnit="10" majorTickLength="10" majorTickPenWidth="1" majorTickTransparency="1" majorTickRed="0" majorTickGreen="255" majorTickBlue="0"'
text='fontFace="Liberation Sans" localizationFontFaceKey="" fontSize="8" fontBold="False" fontItalic="False" fontUnderline="False" fontDirection="horizontal" fontAlign="center" fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255"'
line='valueLinePenWidth="1" valueLineTransparency="0.5" valueLineRed="0" valueLineGreen="0" valueLineBlue="0"'
for o in 'Horizontal, Units on Top' 'Horizontal, Units on Bottom' 'Vertial, Units on Left' 'Vertical, Units on Right'; do
  seed "<Gauge width=\"64\" height=\"64\" transparency=\"0.8\"><Components><TickerTape x=\"1\" y=\"1\" orientation=\"$o\" reverse=\"True\" minValue=\"0\" maxValue=\"360\" loop=\"True\" length=\"60\" spacing=\"12\" labelOffset=\"3\" valueLineLength=\"20\" $ticks $text $line><Inputs><Input name=\"Value\">Value</Input></Inputs></TickerTape></Components></Gauge>"
done
seed "<Gauge width=\"64\" height=\"64\"><Components><TickerTape orientation=\"x\" reverse=\"False\" minValue=\"-1e300\" maxValue=\"1e300\" loop=\"False\" length=\"3e38\" spacing=\"1e-30\" labelOffset=\"3\" valueLineLength=\"20\" ${ticks/minorTickUnit=\"5\"/minorTickUnit=\"1e-12\"} $text $line/></Components></Gauge>"
# Dials: a face with a needle, a picture needle and an animated arc inside
# it taking its range; stepped kinds; fixed arcs and pies; tick units that
# would never end a set and picture sizes the drawing layer refuses.
range='minValue="0" maxValue="200" minAngle="-225" maxAngle="45"'
sync='syncValueRangeWithParent="True" syncAngleRangeWithParent="True"'
pen='penWidth="2" transparency="1" red="255" green="0" blue="0"'
fill='transparency="0.7" red="0" green="200" blue="0"'
steps='stepCount="2" stepValue0="50" stepAngle0="-90" stepValue1="150" stepAngle1="0"'
value='<Inputs><Input name="Value">Value</Input></Inputs>'
gin='<Inputs><Input category="GPS" name="Speed (mph)">Value</Input></Inputs>'
face="arcRadius=\"28\" labelOffset=\"8\" $range arcPenWidth=\"1\" arcTransparency=\"1\" arcRed=\"255\" arcGreen=\"255\" arcBlue=\"255\" ${ticks} $text"
seed "<Gauge width=\"64\" height=\"64\"><Components><AnalogFace x=\"32\" y=\"32\" autoMaxValue=\"True\" $face>$value<Components><Needle length=\"25\" offset=\"-4\" loop=\"True\" $range $sync $pen>$value</Needle><ImageNeedle transparency=\"0.9\" src=\"p.bmp\" width=\"30.5\" height=\"6\" axisX=\"3\" axisY=\"3\" $range $sync>$value</ImageNeedle><AnimatedArc radius=\"20\" loop=\"False\" $range $sync $pen>$value</AnimatedArc></Components></AnalogFace></Components>$gin</Gauge>"
seed "<Gauge width=\"64\" height=\"64\" transparency=\"0.5\"><Components><NonLinearNeedle x=\"32\" y=\"32\" length=\"-20\" offset=\"0\" $range $steps $pen>$value</NonLinearNeedle><NonLinearImageNeedle x=\"32\" y=\"32\" transparency=\"1\" src=\"p.bmp\" width=\"20\" height=\"8\" axisX=\"2\" axisY=\"4\" $range $steps>$value</NonLinearImageNeedle><NonLinearAnimatedArc x=\"32\" y=\"32\" radius=\"18\" $range $steps $pen>$value</NonLinearAnimatedArc><NonLinearAnimatedPie x=\"32\" y=\"32\" radius=\"12\" loop=\"True\" $range $steps $fill>$value</NonLinearAnimatedPie></Components>$gin</Gauge>"
seed "<Gauge width=\"64\" height=\"64\"><Components><Arc x=\"32\" y=\"32\" minAngle=\"-45\" maxAngle=\"45\" radius=\"30\" $pen/><Pie x=\"32\" y=\"32\" minAngle=\"0\" maxAngle=\"-400\" radius=\"20\" $fill/><AnimatedPie x=\"32\" y=\"32\" radius=\"10\" $range $fill/></Components></Gauge>"
seed "<Gauge width=\"64\" height=\"64\"><Components><AnalogFace x=\"32\" y=\"32\" arcRadius=\"28\" labelOffset=\"8\" minValue=\"1e20\" maxValue=\"2e20\" minAngle=\"0\" maxAngle=\"360\" arcPenWidth=\"1\" arcTransparency=\"1\" arcRed=\"255\" arcGreen=\"255\" arcBlue=\"255\" ${ticks/minorTickUnit=\"5\"/minorTickUnit=\"1\"} $text/><AnalogFace arcRadius=\"1e30\" labelOffset=\"nan\" $range arcPenWidth=\"inf\" arcTransparency=\"1\" arcRed=\"1\" arcGreen=\"1\" arcBlue=\"1\" ${ticks/majorTickUnit=\"10\"/majorTickUnit=\"-5\"} $text/><ImageNeedle transparency=\"1\" src=\"p.bmp\" width=\"1e30\" height=\"nan\" axisX=\"0\" axisY=\"0\" $range/></Components></Gauge>"
tf() { printf ' %s_fontFace="Liberation Sans" %s_fontSize="8" %s_fontBold="False" %s_fontItalic="False" %s_fontUnderline="False" %s_fontDirection="%s" %s_fontAlign="center" %s_fontVAlign="center" %s_fontTransparency="1" %s_fontRed="0" %s_fontGreen="0" %s_fontBlue="0"' "$1" "$1" "$1" "$1" "$1" "$1" "$2" "$1" "$1" "$1" "$1" "$1" "$1"; }
pen() { printf ' %sPenWidth="%s" %sTransparency="1" %sRed="%s" %sGreen="%s" %sBlue="%s"' "$1" "$2" "$1" "$1" "$3" "$1" "$4" "$1" "$5"; }
col() { printf ' %sTransparency="%s" %sRed="%s" %sGreen="%s" %sBlue="%s"' "$1" "$2" "$1" "$3" "$1" "$4" "$1" "$5"; }
chart() { printf '<Gauge width="64" height="64" transparency="0.9"><Components><ChartComponent x="1" y="1" width="60" height="40" showAllLaps="%s"%s%s%s%s fillChart="True"%s showAxisLines="True"%s xAxisType="%s" xScaleAuto="%s" xAxisShowLabel="True"%s xAxisLabel="Time" xAxisShowUnits="True"%s%s%s useCurrentValueImage="True" currentValueImageSrc="p.bmp" currentValueImageWidth="5" currentValueImageHeight="5" currentValueImageOffsetX="2" currentValueImageOffsetY="2" currentDotRadius="3"%s showCurrentLine="True"%s yAxisOnRight="%s" yAxisShowLabel="True"%s yAxisLabel="Value" yAxisShowUnits="True"%s%s%s yScaleAuto="%s" yScaleMin="%s" yScaleMax="%s"><Inputs><Input name="Value">Value</Input></Inputs></ChartComponent></Components><Inputs><Input category="GPS" name="Speed (mph)">Value</Input></Inputs></Gauge>' \
  "$1" "$(col background 1 255 255 255)" "$(pen line 2 0 0 255)" "$(col line2 1 255 0 0)" "$(col line3 0.5 0 255 0)" "$(col fill 0.4 0 0 139)" "$(pen axis 2 0 0 0)" "$2" "$3" \
  "$(tf xAxisLabel horizontal)" "$(tf xAxisUnit horizontal)" "$(pen xMajorUnitLine 1 0 0 0)" "$(pen xMinorUnitLine 1 128 128 128)" "$(col currentDot 1 255 0 0)" "$(pen currentLine 1 255 0 0)" "$4" \
  "$(tf yAxisLabel vertical)" "$(tf yAxisUnit horizontal)" "$(pen yMajorUnitLine 1 0 0 0)" "$(pen yMinorUnitLine 1 128 128 128)" "$5" "$6" "$7"; }
seed "$(chart False 'Time (Seconds)' True False True 0 100)"
seed "$(chart True 'distance (meters)' False True False 1e17 1e17)"
seed "$(chart False 'Nowhere' False False False -1e300 1e300)"
gplot() { printf '<Gauge width="64" height="64"><Components><GPlot x="30" y="30" autoScale="%s" autoScaleMajorCount="%s" radius="25" maxG="%s" flipXAxis="True" minorUnit="%s" majorUnit="%s" ballRadius="3" showTail="True" %s tailStartRadius="4" tailEndRadius="1"%s%s%s%s%s%s%s fontFace="Liberation Sans" fontSize="6" fontBold="False" fontItalic="False" fontUnderline="False" fontDirection="horizontal" fontAlign="center" fontVAlign="center" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255"><Inputs><Input name="Lateral G">Lat</Input><Input name="Acceleration G">Acc</Input></Inputs></GPlot></Components><Inputs><Input category="Motion" name="Lateral G">Lat</Input><Input category="Motion" name="Acceleration G">Acc</Input></Inputs></Gauge>' \
  "$1" "$2" "$3" "$4" "$5" "$6" "$(pen axes 1 255 255 255)" "$(pen minor 1 200 200 200)" "$(pen major 1 255 255 255)" "$(pen stick 1 0 0 255)" "$(col ball 1 0 255 0)" "$(col tailStart 1 255 255 0)" "$(col tailEnd 0.4 139 0 0)"; }
seed "$(gplot False 1 2 0.5 1 'tailDuration="3"')"
seed "$(gplot True -2 1.5 -0.5 -1 '')"
seed "$(gplot False 1 1 1e-300 nan 'tailDuration="1e300"')"
# Track maps and their markers: a map with a dot and a position picture, a
# path map with a dot, a geo map whose margins leave no room around a synced
# map and path map, sizes and pens the drawing layer refuses, and markers
# outside a map (refused when configured).
xy='<Inputs><Input name="X">X</Input><Input name="Y">Y</Input></Inputs>'
xyh='<Inputs><Input name="X">X</Input><Input name="Y">Y</Input><Input name="Heading">H</Input></Inputs>'
gxy='<Inputs><Input category="GPS" name="GPS X (ft)">X</Input><Input category="GPS" name="GPS Y (ft)">Y</Input><Input category="GPS" name="Heading">H</Input></Inputs>'
mappens="$(pen Even 2 255 255 255)$(pen Odd 1 0 0 0)"
dot="<MapDot radius=\"3\" transparency=\"1\" red=\"255\" green=\"0\" blue=\"0\">$xy</MapDot>"
arrow="<MapPositionImage transparency=\"0.8\" width=\"6\" height=\"9.5\" src=\"p.bmp\">$xyh</MapPositionImage>"
seed "<Gauge width=\"64\" height=\"64\"><Components><Map x=\"2\" y=\"2\" width=\"60\" height=\"50\" align=\"Left\" vAlign=\"Bottom\"$mappens>$xy<Components>$dot$arrow</Components></Map></Components>$gxy</Gauge>"
seed "<Gauge width=\"64\" height=\"64\" transparency=\"0.5\"><Components><PathMap width=\"40\" height=\"40\" align=\"Right\" vAlign=\"Top\" penWidth=\"3\" transparency=\"1\" red=\"0\" green=\"255\" blue=\"0\">$xy<Components>$dot</Components></PathMap></Components>$gxy</Gauge>"
seed "<Gauge width=\"64\" height=\"64\"><Components><GeoMap x=\"1\" y=\"1\" transparency=\"0.7\" src=\"p.bmp\" width=\"30\" height=\"20\" xMargin=\"20\" yMargin=\"-3\"><Components><Map width=\"5\" height=\"5\" syncDimensionWithParent=\"True\"$mappens>$xy<Components>$dot</Components></Map><PathMap width=\"5\" height=\"5\" syncDimensionWithParent=\"True\" penWidth=\"1\" transparency=\"1\" red=\"1\" green=\"2\" blue=\"3\">$xy</PathMap></Components></GeoMap></Components>$gxy</Gauge>"
seed "<Gauge width=\"64\" height=\"64\"><Components><Map width=\"1e30\" height=\"nan\" align=\"Sideways\" vAlign=\"\"$(pen Even nan 1 1 1)$(pen Odd -4 1 1 1)>$xy<Components><MapPositionImage transparency=\"1\" width=\"nan\" height=\"1e30\" src=\"p.bmp\"/><MapPositionImage transparency=\"1\" src=\"missing.png\"/></Components></Map><Map width=\"10\" height=\"10\"$(pen Even 50 1 1 1)$(pen Odd 1 1 1 1)/><GeoMap transparency=\"1\" src=\"p.bmp\" width=\"inf\" height=\"-1\" xMargin=\"nan\" yMargin=\"1e300\"/></Components></Gauge>"
seed "<Gauge width=\"64\" height=\"64\"><Components><Image transparency=\"1\" src=\"p.bmp\"><Components>$dot</Components></Image></Components></Gauge>"
seed "<Gauge width=\"64\" height=\"64\"><Components><PathMap width=\"40\" height=\"40\" penWidth=\"1\" transparency=\"1\" red=\"1\" green=\"1\" blue=\"1\"><Components>$arrow</Components></PathMap>$dot</Components></Gauge>"
