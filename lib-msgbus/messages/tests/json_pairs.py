#!/usr/bin/env python3
"""Prints a bus message's JSON text as Python's json module reads it, with
every object kept as its list of [key, value] pairs: key order, duplicate keys
and JSON types (strings quoted, integers without a point) stay visible.

Reads each file named (one line of output each), or standard input; a
trailing NUL byte is dropped."""
import json
import sys

def pairs(text):
    if text.endswith(b"\0"):
        text = text[:-1]
    return json.dumps(json.loads(text.decode("utf-8"), object_pairs_hook=list), separators=(",", ":"))


if len(sys.argv) > 1:
    for name in sys.argv[1:]:
        with open(name, "rb") as f:
            print(pairs(f.read()))
else:
    print(pairs(sys.stdin.buffer.read()))
