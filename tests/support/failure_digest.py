#!/usr/bin/env python3
"""Names each test that failed in a CTest log, and whether its second run passed, with the lines of its
output that say why (assertions, sanitizer reports, crashes). Printed after CTest's own summary, so the
reason for a failure is in the last lines of a long run, where CI's excerpt shows it."""

import re
import sys

RESULT = re.compile(r"^\s*(?:\d+/\d+ )?Test\s+#\d+: (.+?) \.+\s*(\*\*\*)?(Passed|Failed|Exception.*|Timeout|"
                    r"Not Run.*)\s+[\d.]+ sec")
START = re.compile(r"^\s+Start\s+\d+: ")
WHY = re.compile(r"Failure$|\[  FAILED  \]|ERROR: |Sanitizer|runtime error|Expected|Which is|Value of|Actual:|"
                 r"terminate called|what\(\)|Segmentation|Aborted|QFATAL|FAIL!|Timeout|Loc: ")
PER_TEST = 12


def main(path):
    with open(path, errors="replace") as f:
        lines = f.read().splitlines()
    failed = {}   # test name -> lines of the first failing run
    passed = set()
    current = None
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
        if current is not None and WHY.search(line) and len(failed[current]) <= PER_TEST:
            failed[current].append(line.strip()[:200])
    if not failed:
        return 0
    print("run-tests: failures in this run:")
    for name, why in failed.items():
        verdict = "passed on its second run (flaky)" if name in passed else "failed twice"
        print(f"  {name}: {verdict}; first run: {why[0]}")
        for w in why[1:]:
            print(f"    {w}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
