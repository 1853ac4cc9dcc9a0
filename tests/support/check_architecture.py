#!/usr/bin/env python3
"""Checks docs/ARCHITECTURE.md against the source tree: every folder under src/common that holds source files
is in the folder table, and no file includes a header of a floor above its own (the floor table).

Usage: check_architecture.py PROJECT_DIR
       check_architecture.py --self-test PROJECT_DIR   (the check on a copy of the notes and a small tree with
                                                        an unlisted folder and an upward include: it must fail)
Prints each finding and exits 1 when there is one.
"""

import os
import re
import sys


def table_rows(text, name):
    """The rows of the table between '<!-- NAME: ... -->' and '<!-- end NAME -->', as lists of cells."""
    match = re.search(r"<!-- %s:[^>]*-->(.*?)<!-- end %s -->" % (name, name), text, re.S)
    if not match:
        raise SystemExit("check_architecture: no '%s' table in docs/ARCHITECTURE.md" % name)
    rows = []
    for line in match.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or set(cells[0]) <= set("-: ") or cells[0] in ("folder", "floor"):
            continue
        rows.append(cells)
    return rows


def floors_of(text):
    """Folder (relative to src/common) -> floor number, and floor number -> floors it may include."""
    floor_of, may_include = {}, {}
    for cells in table_rows(text, "floors"):
        floor = int(cells[0])
        for folder in re.findall(r"`([^`]+)`", cells[1]):
            floor_of[folder] = floor
        rule = cells[2]
        if rule.startswith("every floor"):
            may_include[floor] = None
        else:
            may_include[floor] = {int(n) for n in re.findall(r"\d+", rule)} | {floor}
    return floor_of, may_include


def floor_for(path, floor_of):
    """The floor of a path relative to src/common: its first folder's, or a listed deeper folder's."""
    parts = path.split("/")
    for depth in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:depth])
        if folder in floor_of:
            return floor_of[folder]
    return None


def self_test(project):
    import shutil
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tree:
        os.makedirs(os.path.join(tree, "docs"))
        shutil.copy(os.path.join(project, "docs", "ARCHITECTURE.md"), os.path.join(tree, "docs"))
        files = {"src/common/core/a.h": "", "src/common/qt/b.h": '#include "core/a.h"\n',
                 "src/common/view/c.h": '#include "qt/b.h"\n', "src/common/painter/unlisted/d.h": ""}
        for path, body in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(body)
        run = subprocess.run([sys.executable, __file__, tree], capture_output=True, text=True)
    expected = ["src/common/painter/unlisted holds source files but is not in the folder table",
                "view/c.h (floor 1) includes qt/b.h (floor 2)"]
    missing = [e for e in expected if e not in run.stdout]
    if run.returncode != 1 or missing or run.stdout.count("check_architecture:") != len(expected):
        print("check_architecture: the self-test expected exactly %s, got (exit %d):\n%s" %
              (expected, run.returncode, run.stdout))
        return 1
    print("check_architecture: the self-test found the unlisted folder and the upward include")
    return 0


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--self-test":
        return self_test(os.path.abspath(sys.argv[2]))
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    text = open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8").read()
    source = os.path.join(root, "src", "common")
    findings = []

    listed = {cells[0].strip("`") for cells in table_rows(text, "folders")}
    floor_of, may_include = floors_of(text)
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for folder, _, files in sorted(os.walk(source)):
        sources = [f for f in files if f.endswith((".h", ".cpp"))]
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        if sources and relative != "src/common" and relative not in listed:
            findings.append("%s holds source files but is not in the folder table" % relative)
        for name in sources:
            path = os.path.relpath(os.path.join(folder, name), source).replace(os.sep, "/")
            own = floor_for(path, floor_of)
            if own is None:
                if "/" in path:
                    findings.append("%s is in no floor of the floor table" % path)
                continue
            allowed = may_include[own]
            if allowed is None:
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                for target in include.findall(f.read()):
                    if not os.path.exists(os.path.join(source, target)):
                        continue
                    theirs = floor_for(target, floor_of)
                    if theirs is not None and theirs not in allowed:
                        findings.append("%s (floor %d) includes %s (floor %d)" % (path, own, target, theirs))
    for finding in findings:
        print("check_architecture: " + finding)
    if findings:
        return 1
    print("check_architecture: the folder and floor tables match the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
