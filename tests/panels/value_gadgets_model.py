#!/usr/bin/python3
"""Model of a horizontal panel slider's track on the screen, written from
the drawing rules of the slider, its default bar and its default thumb, not
from the C++ code.

    value_gadgets_model.py PICTURE.png LAYOUT.txt

LAYOUT.txt, written by tests/panels/GAD_ValueGadgetsScreenTest.cpp, gives
the slider track's window rectangle ("track x y w h", rows from the top),
its value and range ("value V MIN MAX") and the thumb's length and breadth
fractions ("thumb F B"). The bar is the colour "bar R G B" (0..1) with a
black ruler: a centre line two pixels thick across the middle from 5 to 95
percent of the length, and 13 ticks; the thumb is black with a stripe of
"stripe R G B" in its middle 28 percent. The slider keeps 2 pixels free at
each end: track length L = w - 4, thumb T = int(L * F + 0.5), travel
R = L - T, thumb start int(R * (V - MIN) / (MAX - MIN) + 0.5) from x + 2.
The model paints the expected track (one-pixel border left out) and
compares it with the picture: at most 3 percent of the pixels may differ
by more than 3 in a channel. Prints one line per check; exits 1 on a
failure.
"""
import sys

import numpy as np
from PIL import Image


def main():
    picture, layout = sys.argv[1:3]
    img = np.asarray(Image.open(picture).convert("RGB")).astype(int)
    v = {}
    with open(layout) as f:
        for line in f:
            w = line.split()
            if w:
                v[w[0]] = [float(t) for t in w[1:]]
    x, y, w, h = (int(t) for t in v["track"])
    value, lo, hi = v["value"]
    frac, breadth = v["thumb"]
    bar = [int(c * 255 + 0.5) for c in v["bar"]]
    stripe = [int(c * 255 + 0.5) for c in v["stripe"]]
    black = [0, 0, 0]

    # Rows bottom-up as the drawing rules count them: row r from the
    # bottom is picture row y + h - 1 - r.
    model = np.zeros((h, w, 3), dtype=int)
    model[:, :] = bar

    def fill(x0, x1, r0, r1, colour):
        for r in range(max(r0, 0), min(r1, h)):
            model[h - 1 - r, max(x0, 0):min(x1, w)] = colour

    L1, T1 = w - 1, h - 1
    c = T1 // 2
    fill(int(0.05 * L1), int(0.95 * L1) + 1, c, c + 2, black)
    gap = int(0.1 * T1)
    for k in range(13):
        major = k % 3 == 0
        at = int(L1 * (0.05 + k / 12 * 0.9))
        reach = int((0.3 if major else 0.2) * T1)
        wid = 2 if major else 1
        fill(at, at + wid, c + 2 + gap, c + 2 + reach, black)
        fill(at, at + wid, c - reach, c - gap, black)

    L = w - 4
    T = int(L * frac + 0.5)
    R = L - T
    f = min(max((value - lo) / (hi - lo), 0.0), 1.0)
    start = int(R * f + 0.5)
    across = h - 4
    thick = int(across * breadth)
    tx, ty = 2 + start, 2 + (across - thick) // 2
    a, b = int(0.36 * T), int(0.1 * thick)
    fill(tx, tx + T, ty + b, ty + thick - b, black)
    fill(tx + a, tx + T - a, ty + b, ty + thick - b, stripe)

    got = img[y:y + h, x:x + w]
    inner = (slice(1, h - 1), slice(1, w - 1))
    differ = np.any(np.abs(got[inner] - model[inner]) > 3, axis=2)
    share = float(np.mean(differ))
    ok = share <= 0.03
    print("ok" if ok else "FAIL", "slider track", round(share, 4),
          "thumb at", tx, "of", w)
    bar_share = float(np.mean(np.all(np.abs(got[inner] - bar) <= 3, axis=2)))
    ok2 = bar_share >= 0.4
    print("ok" if ok2 else "FAIL", "bar colour share", round(bar_share, 3))
    return 0 if ok and ok2 else 1


if __name__ == "__main__":
    sys.exit(main())
