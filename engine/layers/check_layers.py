#!/usr/bin/env python3
"""Fails when an engine module includes a header of a layer above its own.

The layers, bottom up: model, pipeline, player (see engine/README.md). Each
module folder belongs to one layer; a source or header of a module may include
the public headers (include/kavro/<folder>/...) of its own layer and the layers
below, and no other module's private (src/) headers. Every include is resolved
to its file as the compiler finds it (beside the including file, then in the
modules' include folders), so a relative path into another module counts as
what it names. Tests and fuzz targets link the whole engine and are not
checked.

Within the pipeline the other modules' stages register with the renderers
(render's SXMediaPlayerRenderStages.h, installed before main from each
module's install/ folder), so those ties run one way: render includes no
header of theirs (ONE_WAY).

  check_layers.py <engine folder> [--stamp <file>] [--graph]

--graph prints, per module folder, the engine modules whose
headers it includes (with counts). Exit status 1 on an upward include, a
private one or one against a one-way tie.
"""
import argparse
import os
import re
import sys

LAYERS = ["model", "pipeline", "player"]
MODULES = {
    "os": "model",  # engine_os sits below the layers; its headers are open to every layer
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
# A module, and the modules of its layer whose headers it never includes.
ONE_WAY = {"render": {"importers", "effects", "titles", "telemetry", "retiming", "export"}}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SKIPPED = {"tests", "fuzz", "bench"}


def module_of(engine, path):
    rel = os.path.relpath(path, engine).replace(os.sep, "/")
    best = None
    for m in MODULES:
        if rel.startswith(m + "/") and (best is None or len(m) > len(best)):
            best = m
    return best


def resolve(engine, path, name):
    """The engine file an include names, found as the compiler finds it: beside
    the including file first, then in each module's include folder; None for a
    file outside the engine (the system's, the packages', the libraries below)."""
    engine = os.path.abspath(engine)
    beside = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(path)), name))
    if os.path.isfile(beside) and beside.startswith(engine + os.sep):
        return beside
    for m in MODULES:
        candidate = os.path.join(engine, m, "include", name)
        if os.path.isfile(candidate):
            return os.path.normpath(candidate)
    return None


def scan(engine):
    # (file, its module, the include as written, the module it resolves to,
    #  whether it is that module's public header)
    edges = []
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
                        if not found:
                            continue
                        target = resolve(engine, path, found.group(1))
                        if target is None:
                            continue
                        owner = module_of(engine, target)
                        if owner is None:
                            continue
                        public = os.path.relpath(target, os.path.join(os.path.abspath(engine), owner)) \
                            .replace(os.sep, "/").startswith("include/")
                        edges.append((os.path.relpath(path, engine), m, found.group(1), owner, public))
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
        for _, m, _, target, _ in edges:
            if target != m:
                counts.setdefault(m, {}).setdefault(target, 0)
                counts[m][target] += 1
        for m in MODULES:
            row = ", ".join(f"{t}({n})" for t, n in sorted(counts.get(m, {}).items()))
            print(f"{m} [{MODULES[m]}]: {row}")
    faults = 0
    for path, m, header, target, public in edges:
        if LAYERS.index(MODULES[target]) > LAYERS.index(MODULES[m]):
            print(f"{path}: the {MODULES[m]} layer ({m}) includes {header} of the {MODULES[target]} layer ({target})",
                  file=sys.stderr)
            faults += 1
        elif target in ONE_WAY.get(m, ()):
            print(f"{path}: {m} includes {header} of {target}, a tie that runs one way ({target} includes {m})",
                  file=sys.stderr)
            faults += 1
        elif target != m and not public:
            print(f"{path}: {m} includes {header}, a private header of {target}", file=sys.stderr)
            faults += 1
    if faults:
        return 1
    if args.stamp:
        with open(args.stamp, "w") as stamp:
            stamp.write("%d includes, none upward or against a one-way tie\n" % len(edges))
    return 0


if __name__ == "__main__":
    sys.exit(main())
