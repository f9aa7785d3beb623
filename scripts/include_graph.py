#!/usr/bin/env python3
"""Prints the include arrows between the tree's top folders.

    scripts/include_graph.py [--order A,B,...] [--upward] [--files] [--no-tests]
                             [--check ALLOWED [--stamp FILE]]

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
status is 0 either way: the arrows are for reading.

--check ALLOWED is the build's gate: over the sources outside the tests'
folders, every include that runs upward must be an arrow "A -> B" listed in
the file ALLOWED (one a line, "#" starts a comment); any other fails the check
with the including file and the header it names, and so does a listed arrow
that no longer holds. Exit status 1 then, 0 otherwise (writing --stamp).
Outside a git checkout (an unpacked tree) every file below the root counts,
less the build folders.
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
    "sdk-core", "compat", "lib-threadpool", "lib-fileutils", "platform",
    "app-desktop-common", "lib-quicktime64", "lib-avifilereader", "lib-telemetry",
    "imagefilter", "imagescalers", "lib-openglplayer", "engine", "lib-fwupdater",
    "plugin-shell", "lib-msgbus", "sdk-analytics", "lib-pageobjects", "sdk-merovia", "avchd", "plugins",
    "camwatch", "services", "standins", "host", "testing", "bench",
]
SOURCE = re.compile(r"\.(h|hh|hpp|hxx|c|cc|cpp|cxx|inc|ipp|mm)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
TEST_PARTS = {"tests", "pagetests", "fuzz", "bench", "testing", "testsupport"}


# Folders of a tree outside a git checkout that hold no sources of its own.
NOT_SOURCES = re.compile(r"^(build[^/]*|\.git|node_modules)$")


def walk_files(root):
    found = []
    for folder, subfolders, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        subfolders[:] = sorted(s for s in subfolders
                               if not (rel == "." and NOT_SOURCES.match(s)) and s != "node_modules")
        for f in files:
            found.append(os.path.normpath(os.path.join(rel, f)).replace(os.sep, "/"))
    return found


def tree_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others",
                              "--exclude-standard"], check=True, capture_output=True,
                             text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        out = walk_files(root)
    return [p for p in out if SOURCE.search(p) and os.path.isfile(os.path.join(root, p))]


def read_allowed(path):
    """The arrows "A -> B" a file allows, with the line each stands on."""
    allowed = {}
    with open(path, encoding="utf-8") as fh:
        for number, line in enumerate(fh, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            found = re.fullmatch(r"(\S+)\s*->\s*(\S+)", line)
            if not found:
                raise SystemExit(f"{path}:{number}: not an arrow \"A -> B\": {line}")
            allowed[(found.group(1), found.group(2))] = number
    return allowed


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
    ap.add_argument("--check", metavar="ALLOWED", help="fail on an upward arrow the file does not list")
    ap.add_argument("--stamp", help="with --check: the file written when the check passes")
    args = ap.parse_args()
    if args.check:
        args.no_tests = True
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
                arrows[(a, b)].append((f, target, inc))

    if args.check:
        return check(arrows, rank, read_allowed(args.check), args.check, args.stamp)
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
            for f, t, _ in sorted(pairs):
                print(f"    {f} -> {t}")
    for (f, inc), tops in sorted(unresolved.items()):
        print(f"ambiguous: {f} includes {inc} ({', '.join(sorted(tops))})", file=sys.stderr)
    print(f"{len(arrows)} arrows between top folders, {up_count} upward")
    return 0


def check(arrows, rank, allowed, allowed_path, stamp):
    faults = []
    for (a, b), pairs in sorted(arrows.items()):
        if a not in rank or b not in rank:
            faults.append(f"{a} -> {b}: {a if a not in rank else b} is not in the folder order"
                          " (scripts/include_graph.py, docs/overview.md)")
            continue
        if rank[b] > rank[a] and (a, b) not in allowed:
            for f, _, inc in sorted(pairs):
                faults.append(f"{f}: includes \"{inc}\" of {b}, a folder above {a}")
    for (a, b), number in sorted(allowed.items(), key=lambda kv: kv[1]):
        if (a, b) not in arrows or rank.get(b, -1) <= rank.get(a, -1):
            faults.append(f"{allowed_path}:{number}: the allowed arrow {a} -> {b} no longer runs upward; remove it")
    for line in faults:
        print(line, file=sys.stderr)
    if faults:
        print(f"the folder order is broken ({len(faults)} faults); the order is lowest first: "
              + ", ".join(sorted(rank, key=rank.get)), file=sys.stderr)
        return 1
    if stamp:
        with open(stamp, "w", encoding="utf-8") as fh:
            fh.write(f"{len(arrows)} arrows between top folders, none upward but the allowed\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
