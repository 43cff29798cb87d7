#!/usr/bin/python3
# The default synth's control panel as the player shows it: for each
# container, the centre of its region in window pixels (x right, y down)
# and its background colour (0..255), one line "name x y r g b".
#
# With "--viewer" it prints instead the viewer's region: "viewer1 left top
# width height" in window pixels.
#
# Arguments: the host area's left, top, width and height in window pixels.
# The panel is laid out at its natural pixel size and scaled to fill the
# host: x by host width / natural width, y by host height / natural height
# (the natural size is the largest description size, the root's). The
# root lays its children side by side (gadgets per row 4) in a row along
# its bottom, each where the layout put it (their offsets are relative and
# 0). The root shows its own background; with the colour cycle on, its
# child number i (from 0) gets the cycle colour of index i - 1: the root
# colour's HSV hue turned by step x 360 x index degrees.
import math
import os
import sys

# The colour cycle of containers, shared with the gallery's layout model.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "gallery"))
from panel_layout_model import hue_turn as cycled  # noqa: E402

ROOT_SIZE = (640.0, 350.0)
ROOT_BACKGROUND = (0.55, 0.55, 0.55)  # the panel's default background
CYCLE_COLOR = (0.8, 0.3, 0.3)
CYCLE_STEP = 0.1
CHILDREN = [("c1", 120.0, 100.0), ("c2", 120.0, 100.0), ("c3", 120.0, 100.0)]
# The viewer after the containers: 200 wide, its height from the camera's
# 640 x 480 resolution.
VIEWER = ("viewer1", 200.0, 200.0 * 480.0 / 640.0)


def byte(c):
    return int(math.floor(c * 255.0 + 0.5))


def main():
    args = [a for a in sys.argv[1:] if a != "--viewer"]
    viewer = len(args) != len(sys.argv) - 1
    left, top, width, height = (float(a) for a in args[0:4])
    sx = width / ROOT_SIZE[0]
    sy = height / ROOT_SIZE[1]
    bottom = top + height
    root_w, root_h = ROOT_SIZE[0] * sx, ROOT_SIZE[1] * sy
    # The root's centre lies above its children's row.
    row_h = max(h for _, _, h in CHILDREN + [VIEWER]) * sy
    if viewer:
        x = left + sum(w for _, w, _ in CHILDREN) * sx
        w, h = VIEWER[1] * sx, VIEWER[2] * sy
        print("%s %d %d %d %d" % (VIEWER[0], int(x), int(bottom - h), int(w), int(h)))
        return
    cx = left + root_w / 2.0
    cy = bottom - row_h - (root_h - row_h) / 2.0
    print("root %d %d %d %d %d" % ((int(cx), int(cy)) +
                                   tuple(byte(c) for c in ROOT_BACKGROUND)))
    x = left
    for i, (name, w, h) in enumerate(CHILDREN):
        w, h = w * sx, h * sy
        rgb = cycled(CYCLE_COLOR, CYCLE_STEP, i - 1)
        print("%s %d %d %d %d %d" % ((name, int(x + w / 2.0),
                                      int(bottom - h / 2.0)) +
                                     tuple(byte(c) for c in rgb)))
        x += w


main()
