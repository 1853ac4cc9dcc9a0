#!/usr/bin/env python3
"""Checks docs/ARCHITECTURE.md against the source tree: every folder under src/common that holds source files
is in the folder table, and no file includes a header of a floor above its own, nor of another folder on its
own floor, unless the floor table lets that floor include every floor (the floor table).

Usage: check_architecture.py PROJECT_DIR
       check_architecture.py --self-test PROJECT_DIR   (the check on a copy of the notes and a small tree with
                                                        an unlisted folder, an upward include between the
                                                        libraries, one between the engine's folders and a
                                                        sideways one on one floor: it must fail)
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
    """Folder (relative to src/common) -> floor number, and floor number -> floors it may include (None:
    every floor, its own folders among them). "every floor below" is each lower floor; otherwise the
    numbers named."""
    floor_of, may_include = {}, {}
    for cells in table_rows(text, "floors"):
        floor = int(cells[0])
        for folder in re.findall(r"`([^`]+)`", cells[1]):
            floor_of[folder] = floor
        rule = cells[2]
        if rule == "every floor":
            may_include[floor] = None
        elif rule.startswith("every floor below"):
            may_include[floor] = set(range(floor))
        else:
            may_include[floor] = {int(n) for n in re.findall(r"\d+", rule)}
    return floor_of, may_include


def folder_for(path, floor_of):
    """The listed folder a path relative to src/common lies in: the deepest listed one."""
    parts = path.split("/")
    for depth in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:depth])
        if folder in floor_of:
            return folder
    return None


def floor_for(path, floor_of):
    """The floor of a path relative to src/common: its listed folder's."""
    folder = folder_for(path, floor_of)
    return None if folder is None else floor_of[folder]


def self_test(project):
    import shutil
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tree:
        os.makedirs(os.path.join(tree, "docs"))
        shutil.copy(os.path.join(project, "docs", "ARCHITECTURE.md"), os.path.join(tree, "docs"))
        floor_of, _ = floors_of(open(os.path.join(project, "docs", "ARCHITECTURE.md"), encoding="utf-8").read())
        files = {"src/common/core/a.h": "", "src/common/qt/b.h": '#include "core/a.h"\n',
                 "src/common/view/c.h": '#include "qt/b.h"\n', "src/common/painter/unlisted/d.h": "",
                 # Between the engine's folders: the model reaching up to the controller, and a folder
                 # naming another of its own floor.
                 "src/common/painter/e.h": "",
                 "src/common/model/image/f.h": '#include "core/a.h"\n\n#include "painter/e.h"\n',
                 "src/common/model/colors/g.h": "",
                 "src/common/model/layers/h.h": '#include "model/colors/g.h"\n'}
        for path, body in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(body)
        run = subprocess.run([sys.executable, __file__, tree], capture_output=True, text=True)
    expected = ["src/common/painter/unlisted holds source files but is not in the folder table",
                "view/c.h:1 (floor %d) includes qt/b.h (floor %d)" % (floor_of["view"], floor_of["qt"]),
                "model/image/f.h:3 (floor %d) includes painter/e.h (floor %d)" %
                (floor_of["model/image"], floor_of["painter"]),
                "model/layers/h.h:1 (floor %d) includes model/colors/g.h (floor %d)" %
                (floor_of["model/layers"], floor_of["model/colors"])]
    missing = [e for e in expected if e not in run.stdout]
    if run.returncode != 1 or missing or run.stdout.count("check_architecture:") != len(expected):
        print("check_architecture: the self-test expected exactly %s, got (exit %d):\n%s" %
              (expected, run.returncode, run.stdout))
        return 1
    print("check_architecture: the self-test found the unlisted folder, the upward includes and the sideways one")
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
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for folder, _, files in sorted(os.walk(source)):
        sources = [f for f in files if f.endswith((".h", ".cpp"))]
        relative = os.path.relpath(folder, root).replace(os.sep, "/")
        if sources and relative != "src/common" and relative not in listed:
            findings.append("%s holds source files but is not in the folder table" % relative)
        for name in sources:
            path = os.path.relpath(os.path.join(folder, name), source).replace(os.sep, "/")
            home = folder_for(path, floor_of)
            if home is None:
                if "/" in path:
                    findings.append("%s is in no floor of the floor table" % path)
                continue
            own = floor_of[home]
            allowed = may_include[own]
            if allowed is None:
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for number, line in enumerate(lines, 1):
                match = include.match(line)
                if not match or not os.path.exists(os.path.join(source, match.group(1))):
                    continue
                target = match.group(1)
                theirs = folder_for(target, floor_of)
                if theirs is None or theirs == home or floor_of[theirs] in allowed:
                    continue
                findings.append("%s:%d (floor %d) includes %s (floor %d)" %
                                (path, number, own, target, floor_of[theirs]))
    for finding in findings:
        print("check_architecture: " + finding)
    if findings:
        return 1
    print("check_architecture: the folder and floor tables match the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
