#!/usr/bin/env python3
"""Checks that the source folders include one another in one direction only.

Every `#include "..."` of the program's own sources (not tests, benchmarks or
fuzz targets) is mapped, by folder, to a layer. An include from a layer into
a higher one, or into another folder of the same row, goes against the
layering. Such includes that were known when the check came in were listed
in scripts/layers_baseline.txt, one `from/file.cpp -> to/header.h` a line;
the list is empty now. The check fails on such an include that is not in
the baseline, and on a baseline line that no longer occurs (delete the
line, so the list only shrinks). It also reports the folders that include each other in a cycle.

Usage: scripts/check_layers.py [--root DIR] [--baseline FILE] [--print-upward]
Exit status: 0 clean, 1 a layering fault or a stale baseline line, 2 bad use.
"""

import argparse
import os
import re
import sys

# The layers, top to bottom. A folder may include its own headers and those
# of every row below it; folders of one row do not include one another.
# A file belongs to the longest folder of this table that holds it.
# Where today's tree differs from the intended layers:
# - support/ stands for text/ (language tables, numbers as text, the ids);
#   it also still holds the password hash, which belongs higher.
# - net/tools/ is the network UPS server's main(), a front end.
# - platform/linux_session/ describes the Linux platform to a Session for
#   both front ends, so it sits above shell/ and below them.
# - platform/linux/ and platform/fake/ implement the interfaces of platform/,
#   so they sit one row above it, as their libraries link.
# - sim/ uses platform/ alone; as a row-mate of text/ it may not include text/
#   or anything above. That the logic never includes sim/ is left to review.
LAYERS = [
    ("app", "ctl", "net/tools"),          # front ends: main(), the platform description
    ("platform/qt", "platform/linux_session"),  # Qt views | the Linux platform description
    ("net",),                             # servers fed by the monitor
    ("shell",),                           # window models, start-up, the Session
    ("monitoring",),                      # lines, countdowns, shutdown sequence
    ("settings",),                        # store layout, settings load/save, files
    ("configuration", "firmware"),        # parameter model | image, upgrade dialogue
    ("protocol",),                        # link use, commands, replies, connection
    ("support", "sim"),                   # text/ | the UPS simulator
    ("platform/linux", "platform/fake"),  # the services' Linux implementation | fakes
    ("platform",),                        # one interface per OS service
]

RANK = {folder: len(LAYERS) - i for i, row in enumerate(LAYERS) for folder in row}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
DEFAULT_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BASELINE_NAME = os.path.join("scripts", "layers_baseline.txt")


def layer_of(path):
    """The table folder that holds a root-relative path, or None."""
    best = None
    for folder in RANK:
        if (path == folder or path.startswith(folder + "/")) and (
                best is None or len(folder) > len(best)):
            best = folder
    return best


def source_files(root):
    """Root-relative paths of every source file under the table's top folders."""
    tops = sorted({folder.split("/")[0] for folder in RANK})
    for top in tops:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def resolve(root, source, target):
    """An include as a root-relative path: beside the including file if such a
    file exists there (the compiler looks there first), else from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), target)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return os.path.normpath(target).replace(os.sep, "/")


def scan(root):
    """(edges, faults, unknown): edges maps (from folder, to folder) to the
    include lines between them; faults is the set of (file, header) that go up
    or sideways; unknown lists includes into folders outside the table."""
    edges, faults, unknown = {}, set(), []
    for source in source_files(root):
        here = layer_of(source)
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = resolve(root, source, m.group(1))
                there = layer_of(header)
                if there is None:
                    unknown.append((source, header))
                    continue
                if there == here:
                    continue
                edges.setdefault((here, there), set()).add((source, header))
                if RANK[there] >= RANK[here]:
                    faults.add((source, header))
    return edges, faults, unknown


def read_baseline(path):
    """(entries, errors): the baseline's (file, header) pairs and its bad lines."""
    entries, errors = set(), []
    if not os.path.exists(path):
        return entries, errors
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            parts = [p.strip() for p in line.split("->")]
            if len(parts) != 2 or not all(parts) or any(" " in p for p in parts):
                errors.append(f"{path}:{number}: expected 'from/file.cpp -> to/header.h', got '{raw.strip()}'")
            elif tuple(parts) in entries:
                errors.append(f"{path}:{number}: listed twice: {line}")
            else:
                entries.add(tuple(parts))
    return entries, errors


def cycles(edges):
    """The folder cycles: strongly connected sets of more than one folder."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group, key=lambda f: -RANK[f]))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return sorted(found)


def direction(here, there):
    if RANK[there] == RANK[here]:
        return f"{here}/ and {there}/ are row-mates"
    return f"{there}/ is above {here}/"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=DEFAULT_ROOT, help="the source tree (default: this checkout)")
    parser.add_argument("--baseline", help=f"the known upward includes (default: ROOT/{BASELINE_NAME})")
    parser.add_argument("--print-upward", action="store_true",
                        help="print today's upward includes in the baseline's form and exit")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    baseline_path = args.baseline or os.path.join(root, BASELINE_NAME)
    shown_baseline = os.path.relpath(baseline_path, root) if baseline_path.startswith(root + os.sep) else baseline_path
    if not os.path.isdir(root):
        print(f"check_layers: no source tree at {root}", file=sys.stderr)
        return 2

    edges, faults, unknown = scan(root)
    if args.print_upward:
        for source, header in sorted(faults):
            print(f"{source} -> {header}")
        return 0

    baseline, problems = read_baseline(baseline_path)
    for source, header in unknown:
        problems.append(f"{source} includes {header}, which is in no folder of the layer table "
                        f"(add the folder to LAYERS in scripts/check_layers.py)")
    for source, header in sorted(faults - baseline):
        problems.append(f"{source} -> {header}: {direction(layer_of(source), layer_of(header))}; "
                        f"move what it needs down, or declare it in {layer_of(source)}/")
    for source, header in sorted(baseline - faults):
        problems.append(f"'{source} -> {header}' no longer occurs: delete that line from {shown_baseline}")

    loops = cycles(edges)
    pairs = sorted((a, b) for a, b in edges if a < b and (b, a) in edges)
    for problem in problems:
        print(f"check_layers: {problem}", file=sys.stderr)
    print(f"layers: {len(faults)} upward include(s) left, "
          f"{len(pairs)} folder pair(s) in cycles"
          + (": " + ", ".join(f"{a}<->{b}" for a, b in pairs) if pairs else ""))
    for group in loops:
        print("layers: cycle among " + ", ".join(group))
    if problems:
        print(f"layers: FAILED ({len(problems)} problem(s))", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
