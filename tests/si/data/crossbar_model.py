#!/usr/bin/python3
"""Model of a crossbar's picture between its two panels, written from the
gadget's drawing rules and not from its code.

    crossbar_model.py PICTURE.png CASES.txt

PICTURE.png is the window (rows from the top). CASES.txt gives, with y
upward from the window's lower-left corner, the gap between the panels
("gap x0 x1 y0 y1") and one line per connection ("line x0 y0 x1 y1", from
the input's pin to the output's). The connections are black lines two
pixels wide. In the gap every point along each connection must have black
within a pixel, and every black pixel must lie within two pixels of a
connection. Prints one line per check; exits 1 when any fails.
"""
import sys

import numpy as np
from PIL import Image


def words(line):
    head, *rest = line.split()
    return head, {k: int(v) for k, v in (w.split("=") for w in rest)}


def distance(px, py, x0, y0, x1, y1):
    """Distances of points (px, py) to the segment (x0, y0)-(x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length2 = float(dx * dx + dy * dy) or 1.0
    t = np.clip(((px - x0) * dx + (py - y0) * dy) / length2, 0.0, 1.0)
    return np.hypot(px - (x0 + t * dx), py - (y0 + t * dy))


def main():
    picture = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
    height = picture.shape[0]
    # Rows upward from the bottom, as the cases count them.
    up = picture[::-1]
    black = np.all(up <= 40, axis=2)
    gap, lines = None, []
    with open(sys.argv[2]) as f:
        for raw in f:
            if not raw.strip():
                continue
            kind, w = words(raw)
            if kind == "gap":
                gap = w
            else:
                lines.append((w["x0"], w["y0"], w["x1"], w["y1"]))
    failed = 0
    # Inside the gap, away from the panels' own edges.
    x0, x1 = gap["x0"] + 2, gap["x1"] - 2
    y0, y1 = max(gap["y0"], 0), min(gap["y1"], height)
    for n, (ax, ay, bx, by) in enumerate(lines):
        misses = 0
        for s in np.linspace(0.0, 1.0, 41):
            x = ax + s * (bx - ax)
            y = ay + s * (by - ay)
            if not (x0 <= x <= x1):
                continue
            xi, yi = int(round(x)), int(round(y))
            near = black[max(yi - 1, 0):yi + 2, max(xi - 1, 0):xi + 2]
            if not near.any():
                misses += 1
        ok = misses == 0
        failed += not ok
        print("%s line %d (%d,%d)-(%d,%d): %d points without black"
              % ("ok  " if ok else "FAIL", n, ax, ay, bx, by, misses))
    ys, xs = np.nonzero(black[y0:y1, x0:x1 + 1])
    xs, ys = xs + x0, ys + y0
    if len(xs):
        nearest = np.min([distance(xs, ys, *l) for l in lines], axis=0)
        stray = int(np.sum(nearest > 2.0))
    else:
        stray = 0
    ok = stray == 0 and len(xs) > 0
    failed += not ok
    print("%s %d black pixels in the gap, %d away from every connection"
          % ("ok  " if ok else "FAIL", len(xs), stray))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
