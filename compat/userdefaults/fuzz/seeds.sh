#!/usr/bin/env bash
# Seeds for the suite fuzzer: suite files as Python's json writes them, and
# numbers whose reading once went wrong, each behind the byte that picks the
# key written (0x00: the first key, a boolean; 0xf2: a new key, a real).
set -euo pipefail
out=${1:?usage: seeds.sh <folder>}
mkdir -p "$out"
seed() {  # name, suite file text
  printf '\x00%s' "$2" >"$out/$1.0"
  printf '\xf2%s' "$2" >"$out/$1.new"
}
seed zero-e61 '{"a":0e61}'
seed zero-e300 '{"a":0e300}'
seed long-integer '{"a":184467440737095516156}'
# A repeated key: changing another key once moved the last copy forward.
seed repeated-key '{"b":0,"x":1,"c":0,"x":3}'
python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
suites = {
    "kinds": {"flag": True, "count": -9007199254740993, "big": 18446744073709551615,
              "real": 0.1, "tiny": 5e-324, "huge": 1.7976931348623157e308, "neg0": -0.0,
              "text": "ünï\u0000code \"q\"\n\ud83d\ude00", "data": {"data": "0001feff"}},
    "nested": {"list": [1, [2, {"x": None}]], "obj": {"data": 3}, "null": None},
    "duplicates": None,
}
for name, suite in suites.items():
    text = json.dumps(suite, ensure_ascii=(name != "nested")) if suite is not None else '{"a":1,"a":"two","b":2.5}'
    for tag, pick in (("0", 0x00), ("new", 0xF2), ("key2", 0x12)):
        with open(f"{out}/{name}.{tag}", "wb") as f:
            f.write(bytes([pick]) + text.encode("utf-8", "surrogatepass"))
PY
