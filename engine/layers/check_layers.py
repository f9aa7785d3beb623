#!/usr/bin/env python3
"""Fails when an engine module includes a header of a layer above its own.

The layers, bottom up: model, pipeline, player (see engine/README.md). Each
module folder belongs to one layer; a source or header of a module may include
the public headers (kavro/<folder>/...) of its own layer and the layers below.
Tests and fuzz targets link the whole engine and are not checked.

  check_layers.py <engine folder> [--stamp <file>] [--graph]

--graph prints, per module folder, the engine modules whose
headers it includes (with counts). Exit status 1 on an upward include.
"""
import argparse
import os
import re
import sys

LAYERS = ["model", "pipeline", "player"]
MODULES = {
    "os": "model",  # engine_os sits below the engine; its headers are open to every layer
    "playlist": "model",
    "playlist/records": "model",
    "playlist/model": "model",
    "entries": "model",
    "editing": "model",
    "editing/playlists": "model",
    "serialization": "model",
    "importers": "pipeline",
    "render": "pipeline",
    "effects": "pipeline",
    "titles": "pipeline",
    "telemetry": "pipeline",
    "retiming": "pipeline",
    "export": "pipeline",
    "player": "player",
}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](kavro/[^>"]+)[>"]')
SKIPPED = {"tests", "fuzz", "bench"}


def module_of(engine, path):
    rel = os.path.relpath(path, engine).replace(os.sep, "/")
    best = None
    for m in MODULES:
        if rel.startswith(m + "/") and (best is None or len(m) > len(best)):
            best = m
    return best


def scan(engine):
    headers = {}
    for m in MODULES:
        root = os.path.join(engine, m, "include")
        for folder, _, files in os.walk(root):
            for f in files:
                rel = os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")
                headers[rel] = m
    edges = []  # (file, its module, included header, header's module)
    for m in MODULES:
        for folder, subfolders, files in os.walk(os.path.join(engine, m)):
            subfolders[:] = [s for s in subfolders if s not in SKIPPED]
            for f in files:
                if not f.endswith((".h", ".hpp", ".cpp", ".cc", ".c")):
                    continue
                path = os.path.join(folder, f)
                if module_of(engine, path) != m:
                    continue
                with open(path, encoding="utf-8", errors="replace") as text:
                    for line in text:
                        found = INCLUDE.match(line)
                        if found and found.group(1) in headers:
                            edges.append((os.path.relpath(path, engine), m, found.group(1), headers[found.group(1)]))
    return edges


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--stamp")
    parser.add_argument("--graph", action="store_true")
    args = parser.parse_args()
    edges = scan(args.engine)
    if args.graph:
        counts = {}
        for _, m, _, target in edges:
            if target != m:
                counts.setdefault(m, {}).setdefault(target, 0)
                counts[m][target] += 1
        for m in MODULES:
            row = ", ".join(f"{t}({n})" for t, n in sorted(counts.get(m, {}).items()))
            print(f"{m} [{MODULES[m]}]: {row}")
    faults = 0
    for path, m, header, target in edges:
        if LAYERS.index(MODULES[target]) > LAYERS.index(MODULES[m]):
            print(f"{path}: the {MODULES[m]} layer ({m}) includes {header} of the {MODULES[target]} layer ({target})",
                  file=sys.stderr)
            faults += 1
    if faults:
        return 1
    if args.stamp:
        with open(args.stamp, "w") as stamp:
            stamp.write("%d includes, none upward\n" % len(edges))
    return 0


if __name__ == "__main__":
    sys.exit(main())
