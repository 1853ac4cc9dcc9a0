#!/usr/bin/env python3
"""Checks docs/ARCHITECTURE.md against the source tree: every folder under src/common that holds source files
is in the folder table, and no file includes a header of a floor above its own, nor of another folder on its
own floor, unless the floor table lets that floor include every floor (the floor table). An include counts
in every spelling the compiler takes: "folder/x.h", "../folder/x.h" (from the including file) and
<folder/x.h> (src/common is a public include folder). With --members, also a class lives in one folder: no
source file defines a member of a class whose header lies in another folder.

Usage: check_architecture.py [--members] PROJECT_DIR
       check_architecture.py --self-test PROJECT_DIR   (the check on a copy of the notes and a small tree with
                                                        an unlisted folder, an upward include between the
                                                        libraries, ones between the engine's folders in each
                                                        spelling, a sideways one on one floor and a member
                                                        defined outside its class's folder: it must fail)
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
                 # Between the engine's folders: the model reaching up to the controller in each spelling
                 # the compiler takes (the last two resolve to one header), and a folder naming another of
                 # its own floor. "../image/t.h" stays in the folder and passes.
                 "src/common/painter/e.h": "", "src/common/painter/painter.h": "class Thing;\n",
                 "src/common/model/image/f.h": '#include "core/a.h"\n\n#include "painter/e.h"\n'
                                               '#include <painter/painter.h>\n#include "../image/t.h"\n'
                                               '#include "../../painter/painter.h"\n',
                 "src/common/model/colors/g.h": "",
                 # The window's folders have floors of their own: a widget reaching up to a panel.
                 "src/common/qt/panels/p.h": "", "src/common/qt/widgets/w.h": '#include "qt/panels/p.h"\n',
                 "src/common/model/layers/h.h": '#include "model/colors/g.h"\n',
                 # A class lives in its header's folder: its own folder may define its members, the
                 # controller may not (a forward declaration there does not make it the controller's).
                 "src/common/model/image/t.h": "// class Thing { is in the comment only\n"
                                               "template <typename T>\nclass Thing : public Base<T>\n{\n"
                                               "public:\n    struct Part {\n        void Run();\n    };\n"
                                               "    Thing();\n    void Run();\n};\n",
                 "src/common/model/image/t.cpp": '#include "model/image/t.h"\n\nThing::Thing() = default;\n'
                                                 "void Thing::Run() {}\n",
                 "src/common/painter/e.cpp": '#include "model/image/t.h"\n\nnamespace {\nclass Local {\n'
                                             "    void Run();\n};\n}\n\nvoid Local::Run() {}\n"
                                             "std::vector<int> Thing::Part::Run()\n{\n}\n"}
        for path, body in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(body)
        run = subprocess.run([sys.executable, __file__, "--members", tree], capture_output=True, text=True)
    expected = ["src/common/painter/unlisted holds source files but is not in the folder table",
                "view/c.h:1 (floor %d) includes qt/b.h (floor %d)" % (floor_of["view"], floor_of["qt"]),
                "model/image/f.h:3 (floor %d) includes painter/e.h (floor %d)" %
                (floor_of["model/image"], floor_of["painter"]),
                "model/image/f.h:4 (floor %d) includes painter/painter.h (floor %d)" %
                (floor_of["model/image"], floor_of["painter"]),
                "model/image/f.h:6 (floor %d) includes painter/painter.h (floor %d)" %
                (floor_of["model/image"], floor_of["painter"]),
                "model/layers/h.h:1 (floor %d) includes model/colors/g.h (floor %d)" %
                (floor_of["model/layers"], floor_of["model/colors"]),
                "qt/widgets/w.h:1 (floor %d) includes qt/panels/p.h (floor %d)" %
                (floor_of["qt/widgets"], floor_of["qt/panels"]),
                "painter/e.cpp:10 defines Thing::Part::Run, a member of a class declared in model/image/t.h"]
    missing = [e for e in expected if e not in run.stdout]
    if run.returncode != 1 or missing or run.stdout.count("check_architecture:") != len(expected):
        print("check_architecture: the self-test expected exactly %s, got (exit %d):\n%s" %
              (expected, run.returncode, run.stdout))
        return 1
    print("check_architecture: the self-test found the unlisted folder, the upward includes in each spelling "
          "and in the window, the sideways one and the member defined outside its class's folder")
    return 0


INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
# A class or struct definition (not a forward declaration): the name, then optional bases, then the brace.
CLASS_DEFINITION = re.compile(r'\b(?<!enum )(?:class|struct)\s+(\w+)\s*(?:final\s*)?(?::(?!:)[^;{}()]*)?\{')
# A member function defined at file scope: a line that starts with no indent and names Class::member( .
MEMBER_DEFINITION = re.compile(r'^(?![\s#/]).*?\b((?:\w+::)+)(~?\w+|operator\s*\S+?)\s*\(')


def resolve_include(source, folder, line):
    """The project header an include line names, relative to src/common, or None. A quoted name is looked
    up from the including file's folder first, as the compiler does, then from src/common; an angled one
    from src/common."""
    match = INCLUDE.match(line)
    if not match:
        return None
    quoted, angled = match.groups()
    candidates = [os.path.join(folder, quoted), os.path.join(source, quoted)] if quoted else \
        [os.path.join(source, angled)]
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        relative = os.path.relpath(candidate, source).replace(os.sep, "/")
        if relative.startswith("../"):
            continue
        if os.path.isfile(candidate):
            return relative
    return None


def without_comments(text):
    """The text with its comments and string literals blanked, line breaks kept, so that line numbers hold."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', blank, text, flags=re.S)


def class_folders(source, floor_of):
    """Class name -> the listed folders of the headers that define a class or struct of that name."""
    folders = {}
    for folder, _, files in os.walk(source):
        for name in files:
            if not name.endswith(".h"):
                continue
            path = os.path.relpath(os.path.join(folder, name), source).replace(os.sep, "/")
            home = folder_for(path, floor_of)
            if home is None:
                continue
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                text = without_comments(f.read())
            for match in CLASS_DEFINITION.finditer(text):
                folders.setdefault(match.group(1), {})[home] = path
    return folders


def foreign_members(path, home, text, classes):
    """Findings for the members a source file defines of a class whose header lies in another folder."""
    findings = []
    clean = without_comments(text)
    own = {match.group(1) for match in CLASS_DEFINITION.finditer(clean)}
    for number, line in enumerate(clean.splitlines(), 1):
        match = MEMBER_DEFINITION.match(line)
        # A declaration ends in a semicolon; "= default;" is a definition all the same.
        if not match or (line.rstrip().endswith(";") and not re.search(r"=\s*default\s*;\s*$", line)):
            continue
        qualifiers = match.group(1).split("::")[:-1]
        # The outermost qualifier that is a class of the project; namespaces and std are passed over.
        name = next((q for q in qualifiers if q in classes), None)
        if name is None or name in own or home in classes[name]:
            continue
        headers = sorted(classes[name].values())
        findings.append("%s:%d defines %s%s, a member of a class declared in %s" %
                        (path, number, match.group(1), match.group(2), " and ".join(headers)))
    return findings


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--self-test":
        return self_test(os.path.abspath(sys.argv[2]))
    arguments = sys.argv[1:]
    members = "--members" in arguments
    arguments = [a for a in arguments if a != "--members"]
    root = os.path.abspath(arguments[0] if arguments else ".")
    text = open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8").read()
    source = os.path.join(root, "src", "common")
    findings = []

    listed = {cells[0].strip("`") for cells in table_rows(text, "folders")}
    floor_of, may_include = floors_of(text)
    classes = class_folders(source, floor_of)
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
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            if members and name.endswith(".cpp"):
                findings.extend(foreign_members(path, home, text, classes))
            own = floor_of[home]
            allowed = may_include[own]
            if allowed is None:
                continue
            for number, line in enumerate(text.splitlines(), 1):
                target = resolve_include(source, folder, line)
                if target is None:
                    continue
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
