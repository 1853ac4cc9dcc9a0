#!/usr/bin/env python3
"""Writes icons/final/help-hint-question-mark.png: the question mark beside an option that opens its hint.

12 x 12 pixels, shown at that size by the style sheet in a 15 x 15 label (the larger label takes the
click): a light question mark on a round blue-grey badge, to read on the dark dialogs. Drawn with the
surface of generate_panel_icons.py; running the script again gives the same file.

Usage: python3 resources/generate_help_hint.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_panel_icons import Surface, arc, capsule, circle, union, write  # noqa: E402

BADGE = (84, 122, 156)
MARK = (240, 240, 240)


def question_mark():
    # Design units are pixels; the edges are smoothed by the distance functions.
    s = Surface(12, 12, 1.0)
    s.fill(circle(6.0, 6.0, 5.7), BADGE)
    s.stroke(circle(6.0, 6.0, 5.7), 0.6, (40, 40, 44), 0.6)
    # The hook: most of a circle over the stem, then the stem down to above the dot.
    hook = union(arc(6.0, 4.6, 1.9, -180.0, 60.0), capsule(6.95, 6.25, 6.0, 7.1, 0.0))
    s.stroke(hook, 1.45, MARK)
    s.fill(circle(6.0, 9.35, 0.95), MARK)
    return s


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons", "final")
    print("icons/final/" + write(root, "help-hint-question-mark.png", question_mark().encode()))


if __name__ == "__main__":
    main()
