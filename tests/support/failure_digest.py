#!/usr/bin/env python3
"""Names each test that failed in a CTest log, and whether its second run passed, with the lines of its
output that say why (assertions, sanitizer reports, crashes). Printed after CTest's own summary, so the
reason for a failure is in the last lines of a long run, where CI's excerpt shows it.

scripts/run-tests runs the sanitizers with symbolize=0 (reading the debug information at each program's
exit cost a fifth of a processor-second, some five hundred times a run): their frames name a program and
an offset, and the first frames of each report are given their function and line here, with addr2line."""

import re
import subprocess
import sys

RESULT = re.compile(r"^\s*(?:\d+/\d+ )?Test\s+#\d+: (.+?) \.+\s*(\*\*\*)?(Passed|Failed|Exception.*|Timeout|"
                    r"Not Run.*)\s+[\d.]+ sec")
START = re.compile(r"^\s+Start\s+\d+: ")
WHY = re.compile(r"Failure$|\[  FAILED  \]|ERROR: |Sanitizer|runtime error|Expected|Which is|Value of|Actual:|"
                 r"terminate called|what\(\)|Segmentation|Aborted|QFATAL|FAIL!|Timeout|Loc: |in vain for ")
# A wait that timed out says what it waited for and what it saw: that line is kept longer than the others.
WAITED = re.compile(r"in vain for ")
PER_TEST = 12
# A sanitizer's frame without symbols: "#3 0x201b37  (/path/program+0x201b37)".
FRAME = re.compile(r"^\s*#(\d+) 0x[0-9a-f]+\s+\((.+)\+(0x[0-9a-f]+)\)\s*$")
FRAMES_PER_REPORT = 8


def symbolize(frames):
    """Function and line of each (module, offset), as addr2line reads them; the frame as it was where it
    cannot."""
    by_module = {}
    for module, offset in frames:
        by_module.setdefault(module, []).append(offset)
    names = {}
    for module, offsets in by_module.items():
        try:
            out = subprocess.run(["addr2line", "-f", "-C", "-p", "-e", module] + offsets, capture_output=True,
                                 text=True, timeout=60).stdout.splitlines()
        except (OSError, subprocess.SubprocessError):
            out = []
        for offset, name in zip(offsets, out):
            if not name.startswith("??"):
                names[(module, offset)] = name
    return names


def main(path):
    with open(path, errors="replace") as f:
        lines = f.read().splitlines()
    failed = {}   # test name -> lines of the first failing run
    passed = set()
    current = None
    in_report = 0  # frames still to take of the current sanitizer report
    for line in lines:
        m = RESULT.match(line)
        if m:
            name, outcome = m.group(1), m.group(3)
            current = None
            if outcome == "Passed":
                passed.add(name)
            elif name not in failed:
                failed[name] = [outcome.strip()]
                current = name
            continue
        if START.match(line):
            current = None
            continue
        if current is None:
            continue
        frame = FRAME.match(line)
        if frame:
            if in_report > 0:
                in_report -= 1
                failed[current].append((frame.group(1), frame.group(2), frame.group(3)))
            continue
        if WHY.search(line) and len(failed[current]) <= PER_TEST:
            failed[current].append(line.strip()[:600 if WAITED.search(line) else 200])
            in_report = FRAMES_PER_REPORT if "Sanitizer" in line or "runtime error" in line else 0
    if not failed:
        return 0
    names = symbolize([(w[1], w[2]) for why in failed.values() for w in why if isinstance(w, tuple)])
    print("run-tests: failures in this run:")
    for name, why in failed.items():
        verdict = "passed on its second run (flaky)" if name in passed else "failed twice"
        print(f"  {name}: {verdict}; first run: {why[0]}")
        for w in why[1:]:
            if isinstance(w, tuple):
                number, module, offset = w
                print(f"      #{number} {names.get((module, offset), module + '+' + offset)}")
            else:
                print(f"    {w}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
