#!/usr/bin/env python3
"""Lists the bus topics spelled as string literals in C and C++ sources.

Each topic's text has one home: the topics header of its service in
lib-msgbus/messages/<service>/include/kavro/messages/<service>/, which the
message classes use and everyone else includes. A literal "kavro/..." topic
anywhere else (outside the test folders) is a second spelling that can drift,
so --check fails naming each one as file:line. Comments are not read.

Usage: topic_texts.py [--root DIR] [--check] [--stamp FILE]
"""
import argparse
import os
import re
import sys

SOURCE_ENDINGS = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".inc", ".ipp")
# The folders whose sources are tests or test support: they spell the texts
# on purpose, as the peers see them.
TEST_FOLDERS = {"tests", "fuzz", "bench", "testing", "pagetests", "testsupport", "testservice"}
# The one place a topic text may be spelled.
HOME = os.path.join("lib-msgbus", "messages")
SKIPPED_TOP = {"build", ".git"}
TOPIC = re.compile(r"kavro/[A-Za-z0-9_/+#]+\Z")


# A comment, a raw string, a string or a character literal, leftmost first.
TOKEN = re.compile(r"""//[^\n]*|/\*.*?(?:\*/|\Z)|(?<![A-Za-z0-9_])R"([^(\s]*)\((.*?)\)\1"|"((?:\\.|[^"\\\n])*)"|'(?:\\.|[^'\\\n])*'""",
                   re.S)
# Files without such a text are not read further.
MAYBE_TOPIC = re.compile(r'kavro/[A-Za-z0-9_/+#]+[")]')


def string_literals(text):
    """Yields (line, contents) of each string literal of a C/C++ text, raw
    strings included; comments and character literals are skipped."""
    line, counted = 1, 0
    for m in TOKEN.finditer(text):
        if m.group(2) is not None:
            contents = m.group(2)
        elif m.group(3) is not None:
            contents = m.group(3)
        else:
            continue
        line += text.count("\n", counted, m.start())
        counted = m.start()
        yield line, contents


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED_TOP and not d.startswith("build")]
        dirs[:] = sorted(d for d in dirs if d not in TEST_FOLDERS)
        if rel == HOME:
            dirs[:] = []
            continue
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(folder, name)


def topic_texts(root):
    """Every (file relative to root, line, text) of a topic literal outside
    the topics' home and the test folders."""
    found = []
    for path in sources(root):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError as e:
            sys.exit(f"topic_texts: cannot read {path}: {e.strerror}")
        if not MAYBE_TOPIC.search(text):
            continue
        for line, literal in string_literals(text):
            if TOPIC.match(literal):
                found.append((os.path.relpath(path, root), line, literal))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--check", action="store_true", help="fail when any topic text is found")
    parser.add_argument("--stamp", help="file touched when the check passes")
    args = parser.parse_args()
    found = topic_texts(os.path.abspath(args.root))
    for path, line, literal in found:
        print(f'{path}:{line}: "{literal}"' + (" is spelled outside lib-msgbus/messages" if args.check else ""))
    if args.check and found:
        print(f"topic_texts: {len(found)} topic text(s) outside lib-msgbus/messages; use the constant of the "
              "service's topics header (kavro/messages/<service>/...Topics.h)", file=sys.stderr)
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
