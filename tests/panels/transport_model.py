#!/usr/bin/python3
"""A model of the transport and segment list colours on the screen.

Reads a screenshot (PNG) and a layout file of rectangles in window pixels
(x, row of the top, width, height) and checks the colours the components
are drawn in:
  mode K X Y W H SELECTED  -- the mode button K of the strip "L S R Q":
      unselected ones show the mode's colour (dark green, olive, dark red,
      teal); the selected one shows anything else.
  cell X Y W H R G B       -- a row's name cell in its entry's colour.
The colour of a rectangle is the median of its inner pixels (a margin of a
quarter of each side is left out, for borders and text). Exits 1 with a
message on the first mismatch."""
import sys

import numpy as np
from PIL import Image

MODE_COLOURS = [(0.0, 0.5, 0.0), (0.5, 0.5, 0.0), (0.5, 0.0, 0.1),
                (0.0, 0.5, 0.5)]


def eight_bit(rgb):
    return np.array([int(round(c * 255)) for c in rgb])


def median(pixels, x, y, w, h):
    mx, my = max(1, w // 4), max(1, h // 4)
    block = pixels[y + my:y + h - my, x + mx:x + w - mx].reshape(-1, 3)
    return np.median(block, axis=0)


def main():
    pixels = np.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=float)
    bad = []
    for line in open(sys.argv[2]):
        f = line.split()
        if not f:
            continue
        if f[0] == "mode":
            k, x, y, w, h, sel = map(int, f[1:7])
            got = median(pixels, x, y, w, h)
            want = eight_bit(MODE_COLOURS[k])
            near = np.all(np.abs(got - want) <= 2)
            if sel and near:
                bad.append("mode %d is selected but shows its own colour" % k)
            if not sel and not near:
                bad.append("mode %d shows %s, not %s" % (k, got, want))
        elif f[0] == "cell":
            x, y, w, h = map(int, f[1:5])
            want = eight_bit(map(float, f[5:8]))
            got = median(pixels, x, y, w, h)
            if not np.all(np.abs(got - want) <= 2):
                bad.append("cell at %d %d shows %s, not %s" % (x, y, got, want))
    if bad:
        print("\n".join(bad))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
