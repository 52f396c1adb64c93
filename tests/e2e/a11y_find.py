#!/usr/bin/python3
"""Finds a widget of the running client through the accessibility bus and prints where it is.

usage: a11y_find.py ROLE NAME [--min-y Y] [--min-x X] [--max-x X] [--print-name] [--scrolled-away]
  ROLE   an AT-SPI role name as "push button", "label", "toggle button", "heading", or "any"
  NAME   the exact accessible name; a trailing "*" matches every name that starts with the rest
         (a lone "*" any non-empty name)
  --min-y only widgets whose top edge is at or below Y (screen pixels)
  --min-x, --max-x  only widgets whose left edge is at or right of X, or left of X
  --scrolled-away   also widgets that are in place but scrolled out of their view (a chip at the
                    far end of a row that scrolls sideways)

Prints "X Y W H" (screen pixels) of the first match that is showing and has a size, or with
--print-name its accessible name, and exits 0; exits 1 when nothing matches. Used by the end-to-end scripts to click what a user would click.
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


def showing(node, scrolled_away_ok=False):
    try:
        states = node.get_state_set()
    except Exception:
        return False
    if not states.contains(Atspi.StateType.VISIBLE):
        return False
    return scrolled_away_ok or states.contains(Atspi.StateType.SHOWING)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    role, name = argv[1], argv[2]
    min_y = min_x = max_x = None
    print_name = False
    scrolled_away_ok = False
    rest = argv[3:]
    while rest:
        option = rest.pop(0)
        if option == "--print-name":
            print_name = True
        elif option == "--scrolled-away":
            scrolled_away_ok = True
        elif option in ("--min-y", "--min-x", "--max-x") and rest:
            value = int(rest.pop(0))
            if option == "--min-y":
                min_y = value
            elif option == "--min-x":
                min_x = value
            else:
                max_x = value
        else:
            print(__doc__, file=sys.stderr)
            return 2
    prefix = name[:-1] if name.endswith("*") else None

    def matches(found):
        if prefix is None:
            return found == name
        return bool(found) and found.startswith(prefix)

    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None:
            continue
        for node in walk(app):
            try:
                if not matches(node.get_name()):
                    continue
                if role != "any" and node.get_role_name() != role:
                    continue
            except Exception:
                continue
            if not showing(node, scrolled_away_ok):
                continue
            ext = node.get_extents(Atspi.CoordType.SCREEN)
            if (ext.width <= 0 or ext.height <= 0) and not scrolled_away_ok:
                continue
            if min_y is not None and ext.y < min_y:
                continue
            if max_x is not None and ext.x >= max_x:
                continue
            if min_x is not None and ext.x < min_x:
                continue
            if max_x is not None and ext.x >= max_x:
                continue
            if print_name:
                print(node.get_name())
            else:
                print(ext.x, ext.y, ext.width, ext.height)
            return 0
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
