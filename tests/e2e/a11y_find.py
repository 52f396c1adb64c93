#!/usr/bin/python3
"""Finds a widget of the running client through the accessibility bus and prints where it is.

usage: a11y_find.py ROLE NAME [--min-y Y]
  ROLE   an AT-SPI role name as "push button", "label", "toggle button", or "any"
  NAME   the exact accessible name
  --min-y only widgets whose top edge is at or below Y (screen pixels)

Prints "X Y W H" (screen pixels) of the first match that is showing and has a size, and exits 0;
exits 1 when nothing matches. Used by the end-to-end scripts to click what a user would click.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def showing(node):
    try:
        states = node.get_state_set()
    except Exception:
        return False
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    role, name = argv[1], argv[2]
    min_y = None
    if len(argv) >= 5 and argv[3] == "--min-y":
        min_y = int(argv[4])
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None:
            continue
        for node in walk(app):
            try:
                if node.get_name() != name:
                    continue
                if role != "any" and node.get_role_name() != role:
                    continue
            except Exception:
                continue
            if not showing(node):
                continue
            ext = node.get_extents(Atspi.CoordType.SCREEN)
            if ext.width <= 0 or ext.height <= 0:
                continue
            if min_y is not None and ext.y < min_y:
                continue
            print(ext.x, ext.y, ext.width, ext.height)
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
