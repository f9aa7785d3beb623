#!/usr/bin/env python3
"""Prints the include arrows between the tree's top folders.

    scripts/include_graph.py [--order A,B,...] [--upward] [--files] [--no-tests]

Every #include of the tree's C and C++ sources is resolved to a file of the
tree the way the build finds it: beside the including file first, then by the
path's tail, preferring the includer's own top folder; an include that names
no file of the tree (the system's and the packages' headers) is left out.
An arrow "A -> B  n" says that n includes of files under A name files under B.

The layer order lists the top folders from the lowest up (a folder may only
include folders listed before it); an arrow into a folder listed later runs
upward and is marked "UP". --upward prints only those, --files the including
and included files of each, --no-tests leaves out the tests' own folders
(tests/, fuzz/, bench/, the test helpers' testing/ and testsupport/
folders, and the shared test support in testing/). The exit
status is 0 either way: the arrows are for reading, not a gate.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

# Lowest first, as docs/overview.md lists them; the shared test support and
# the benchmarks come last, as they reach into every folder.
DEFAULT_ORDER = [
    "compat", "sdk-core", "lib-threadpool", "lib-fileutils", "platform",
    "app-desktop-common", "lib-quicktime64", "lib-avifilereader", "lib-telemetry",
    "imagefilter", "imagescalers", "lib-openglplayer", "engine", "lib-fwupdater",
    "plugin-shell", "lib-msgbus", "sdk-analytics", "sdk-merovia", "avchd", "plugins",
    "camwatch", "services", "standins", "host", "testing", "bench",
]
SOURCE = re.compile(r"\.(h|hh|hpp|hxx|c|cc|cpp|cxx|inc|ipp|mm)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
TEST_PARTS = {"tests", "pagetests", "fuzz", "bench", "testing", "testsupport"}


def tree_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others",
                          "--exclude-standard"], check=True, capture_output=True,
                         text=True).stdout
    return [p for p in out.splitlines() if SOURCE.search(p) and os.path.isfile(os.path.join(root, p))]


def top(path):
    return path.split("/", 1)[0]


def is_test(path):
    parts = path.split("/")
    return parts[0] in ("testing", "bench") or any(p in TEST_PARTS for p in parts[1:-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--order", help="top folders, lowest first, comma-separated")
    ap.add_argument("--upward", action="store_true", help="only the arrows that run upward")
    ap.add_argument("--files", action="store_true", help="list the files behind each arrow")
    ap.add_argument("--no-tests", action="store_true", help="leave out the tests' folders")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    order = args.order.split(",") if args.order else DEFAULT_ORDER
    rank = {name: i for i, name in enumerate(order)}

    files = tree_files(root)
    by_tail = collections.defaultdict(list)
    for f in files:
        parts = f.split("/")
        for i in range(len(parts)):
            by_tail["/".join(parts[i:])].append(f)
    known = set(files)

    arrows = collections.defaultdict(list)
    unresolved = collections.defaultdict(set)
    for f in files:
        if args.no_tests and is_test(f):
            continue
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        for inc in INCLUDE.findall(text):
            beside = os.path.normpath(os.path.join(os.path.dirname(f), inc))
            if beside in known:
                target = beside
            else:
                cands = by_tail.get(inc.lstrip("./"), [])
                if not cands:
                    continue
                own = [c for c in cands if top(c) == top(f)]
                tops = {top(c) for c in cands}
                if own:
                    target = own[0]
                elif len(tops) == 1:
                    target = cands[0]
                else:
                    unresolved[(f, inc)] = tops
                    continue
            a, b = top(f), top(target)
            if a != b:
                arrows[(a, b)].append((f, target))

    missing = sorted({t for pair in arrows for t in pair if t not in rank})
    if missing:
        print("not in the layer order (taken as the top): " + ", ".join(missing))
    up_count = 0
    for (a, b), pairs in sorted(arrows.items(), key=lambda kv: (rank.get(kv[0][0], len(rank)), kv[0][1])):
        up = rank.get(b, len(rank)) > rank.get(a, len(rank))
        up_count += up
        if args.upward and not up:
            continue
        print(f"{a} -> {b}  {len(pairs)}{'  UP' if up else ''}")
        if args.files:
            for f, t in sorted(pairs):
                print(f"    {f} -> {t}")
    for (f, inc), tops in sorted(unresolved.items()):
        print(f"ambiguous: {f} includes {inc} ({', '.join(sorted(tops))})", file=sys.stderr)
    print(f"{len(arrows)} arrows between top folders, {up_count} upward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
