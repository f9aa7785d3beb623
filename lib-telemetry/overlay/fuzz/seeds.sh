#!/usr/bin/env bash
# Writes the tests' localization tables (made by Python's json module) and
# component trees into the folder given.
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
/usr/bin/python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
tables = [({"Speed": "Geschwindigkeit", "Lap": 3, "Heat": "Hitze \u00e4\u00f6\u00fc", "Null": None, "List": ["a"],
            "Obj": {"a": "b"}, "Quote": "say \"hi\"\n"}, True),
          ({"Both": "second", "Emoji": "\U0001F3CE \u00df"}, False),
          (["Speed", "Lap"], True)]
for i, (value, ascii) in enumerate(tables):
    with open(os.path.join(out, "table%d.json" % i), "w", encoding="utf-8") as f:
        f.write(json.dumps(value, ensure_ascii=ascii))
with open(os.path.join(out, "truncated.json"), "w", encoding="utf-8") as f:
    f.write(json.dumps({"Speed": "\u0421\u043a\u043e\u0440\u043e\u0441\u0442\u044c", "Lap": "x"}, ensure_ascii=False)[:30])
PY
i=0
seed() { printf '%s' "$1" > "$out/tree$i.xml"; i=$((i + 1)); }
seed '<TestBox x="1.5" y="-2" width="50" height="40"><Components><TestBox x="3" y="4" width="10" height="12"><Components><TestBox x="0.25" width="2" height="2"/></Components></TestBox><Needle x="9"><Components><TestBox/></Components></Needle><Gauge width="10" height="10"/><TestBox width="7" height="8"><Inputs><Input name="Value">Speed</Input></Inputs></TestBox></Components></TestBox>'
seed '<TestBox width="5" height="6"><Components><TestBox/><TestBox><Inputs><Input name="Other">X</Input><Input name="Value">First</Input><Input name="Value">Second</Input></Inputs></TestBox><TestBox><Inputs><Input name="Value"/></Inputs></TestBox></Components></TestBox>'
seed '<TestBox><Components><TestBox x="1"><Components><TestBox x="1"><Components><TestBox/></Components></TestBox></Components></TestBox></Components></TestBox>'
seed '<TestBox width="60" height="60"><Components><Rectangle x="2" y="3" width="20" height="10" roundCorners="True" cornerRadius="30" penWidth="2" transparency="0.5" red="255" green="0" blue="0"/><FilledRectangle x="5" y="5" width="30" height="20" cornerRadius="4" roundCorners="true" transparency="1" red="0" green="255" blue="0"/><Ellipse x="30" y="30" horizontalRadius="20" verticalRadius="10" penWidth="2" transparency="1" red="1" green="2" blue="3"/><FilledEllipse x="10" y="50" horizontalRadius="8" verticalRadius="4" transparency="0.7" red="9" green="9" blue="9"/><Bar x="1" y="40" width="50" height="10" minValue="0" maxValue="100" direction="BottomToTop" startTransparency="1" startRed="255" startGreen="0" startBlue="0" endTransparency="1" endRed="0" endGreen="0" endBlue="255"><Inputs><Input name="Value">Speed</Input></Inputs></Bar></Components></TestBox>'
seed '<Bar width="20" height="5" minValue="50" maxValue="50" direction="Sideways" startTransparency="1" startRed="1" startGreen="1" startBlue="1" endTransparency="1" endRed="1" endGreen="1" endBlue="1"/>'
