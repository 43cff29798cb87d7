#!/usr/bin/python3
# The default synth's control panel as the player shows it: for each
# container, three points of its region in window pixels (x right, y down)
# near its top, at its middle and near its bottom, with its background
# colour (0..255), one line "name x y r g b" each.
#
# With "--viewer" it prints instead the viewer's region: "viewer1 left top
# width height" in window pixels.
#
# Arguments: the host area's left, top, width and height in window pixels.
#
# The layout, from the panel's rules:
# - The panel is laid out at its natural pixel size, the largest
#   description's size (the root's 640 x 350), and scaled to fill the host:
#   x by host width / 640, y by host height / 350.
# - The root (gadgets per row 4) lays its children side by side, in one row,
#   in their order: c1, c2, c3, viewer1.
# - Each child stretches vertically ("placementy" stretch): in a row, a
#   child that stretches vertically takes the row's height together with
#   the height the row leaves free, so every child is as tall as the root.
#   Their widths (80, 80, 80 and 400) fill the root's 640 exactly.
# - With the root's colour cycle on, its child number i (from 0) gets the
#   cycle colour of index i - 1: the root colour's HSV hue turned by
#   step x 360 x index degrees.
import math
import os
import sys

# The colour cycle of containers, shared with the gallery's layout model.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "gallery"))
from panel_layout_model import hue_turn as cycled  # noqa: E402

ROOT_SIZE = (640.0, 350.0)
CYCLE_COLOR = (0.8, 0.3, 0.3)
CYCLE_STEP = 0.1
CHILDREN = [("c1", 80.0), ("c2", 80.0), ("c3", 80.0), ("viewer1", 400.0)]
# How far inside its region's top and bottom edges a point is taken.
INSET = 6


def byte(c):
    return int(math.floor(c * 255.0 + 0.5))


def main():
    args = [a for a in sys.argv[1:] if a != "--viewer"]
    viewer = len(args) != len(sys.argv) - 1
    left, top, width, height = (float(a) for a in args[0:4])
    sx = width / ROOT_SIZE[0]
    sy = height / ROOT_SIZE[1]
    h = ROOT_SIZE[1] * sy
    x = left
    for i, (name, w) in enumerate(CHILDREN):
        w *= sx
        if name.startswith("viewer"):
            if viewer:
                print("%s %d %d %d %d" % (name, int(x), int(top), int(w), int(h)))
        elif not viewer:
            rgb = tuple(byte(c) for c in cycled(CYCLE_COLOR, CYCLE_STEP, i - 1))
            for y in (top + INSET, top + h / 2.0, top + h - 1 - INSET):
                print("%s %d %d %d %d %d" % ((name, int(x + w / 2.0), int(y)) + rgb))
        x += w


main()
