#!/usr/bin/env python3
"""Lays out a bundle folder from a manifest, changing only what changed.

    lay_out_bundle.py MANIFEST BUNDLE STAGING

Each manifest line is tab-separated:
    file <TAB> <path in the bundle> <TAB> <source file>
    tree <TAB> <folder in the bundle> <TAB> <source folder>   (every file below it)
    folder <TAB> <folder in the bundle>                       (made, may stay empty)

A running host may be reading the bundle at any moment, so nothing in it is
ever missing or half written: a file whose size or modification time differs
from its source is copied into STAGING (on the bundle's file system) and
renamed over its old copy; a file that is the same is left alone; folders are
made when missing and never removed. Files that the manifest no longer names,
in a folder it fills, are removed one by one (a program dropped from the build
leaves the bundle). Exits 0, or 1 naming what failed.
"""
import os
import shutil
import sys
import tempfile


def read_manifest(path):
    """Returns: {bundle path: source file}, and the folders to make."""
    files = {}
    folders = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line:
                continue
            parts = line.split("\t")
            kind = parts[0]
            if kind == "file" and len(parts) == 3:
                files[parts[1]] = parts[2]
            elif kind == "tree" and len(parts) == 3:
                folders.add(parts[1])
                for top, dirs, names in os.walk(parts[2]):
                    dirs.sort()
                    rel = os.path.relpath(top, parts[2])
                    inner = parts[1] if rel == "." else parts[1] + "/" + rel
                    folders.add(inner)
                    for name in names:
                        files[inner + "/" + name] = os.path.join(top, name)
            elif kind == "folder" and len(parts) == 2:
                folders.add(parts[1])
            else:
                raise ValueError("%s:%d: not a manifest line: %r" % (path, number, line))
    for rel in files:
        folders.add(os.path.dirname(rel))
    return files, folders


def same(source, target):
    try:
        a = os.stat(source)
        b = os.stat(target, follow_symlinks=False)
    except FileNotFoundError:
        return False
    return a.st_size == b.st_size and a.st_mtime_ns == b.st_mtime_ns and a.st_mode == b.st_mode


def place(source, target, staging):
    """Copies source to target through a file in staging and one rename."""
    fd, temp = tempfile.mkstemp(prefix=os.path.basename(target) + ".", dir=staging)
    os.close(fd)
    try:
        shutil.copy2(source, temp)
        os.replace(temp, target)
    except BaseException:
        try:
            os.unlink(temp)
        except FileNotFoundError:
            pass
        raise


def main(argv):
    if len(argv) != 4:
        print("usage: lay_out_bundle.py MANIFEST BUNDLE STAGING", file=sys.stderr)
        return 2
    manifest, bundle, staging = argv[1:]
    try:
        files, folders = read_manifest(manifest)
        os.makedirs(staging, exist_ok=True)
        for rel in sorted(folders):
            os.makedirs(os.path.join(bundle, rel) if rel else bundle, exist_ok=True)
        for rel, source in sorted(files.items()):
            target = os.path.join(bundle, rel)
            if not same(source, target):
                place(source, target, staging)
        # Files left over from an earlier layout, in the folders filled here.
        for rel in sorted(folders):
            folder = os.path.join(bundle, rel) if rel else bundle
            for entry in os.scandir(folder):
                name = (rel + "/" + entry.name) if rel else entry.name
                if not entry.is_dir(follow_symlinks=False) and name not in files:
                    os.unlink(entry.path)
    except (OSError, ValueError) as e:
        print("lay_out_bundle.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
