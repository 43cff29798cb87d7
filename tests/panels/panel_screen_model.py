#!/usr/bin/python3
"""Model of the LED bars of a control panel on the screen, written from their
drawing rules, not from the C++ code.

    panel_screen_model.py PICTURE.png LAYOUT.txt

LAYOUT.txt, written by tests/panels/GAD_PanelScreenTest.cpp, has a line per
bar, rectangles in window pixels with rows from the top:

  leds X Y W H N V            a horizontal LED bar of N LEDs bound to V:
                              the lit LED is trunc(V + 0.5); LED i ends at
                              floor((i + 1) / N * W + X); lit LEDs are
                              (0.1, 0.7, 0.1), the others (0.1, 0.2, 0.1),
                              black separators and outline.

Prints one line per check; exits 1 on a failure.
"""
import math
import sys

import numpy as np
from PIL import Image

TOLERANCE = 3


def rgb(c):
    return np.array([int(round(v * 255)) for v in c])


def close(pixel, colour):
    return int(np.max(np.abs(pixel - colour))) <= TOLERANCE


def check_leds(img, x, y, w, h, n, v):
    lit_colour, off_colour = rgb((0.1, 0.7, 0.1)), rgb((0.1, 0.2, 0.1))
    lit = math.trunc(v + 0.5)
    ok = True
    begin = x
    for i in range(n):
        end = math.floor((i + 1) / n * w + x)
        pixel = img[y + h // 2, (begin + end) // 2]
        want = lit_colour if i == lit else off_colour
        good = close(pixel, want)
        print("led %d (%s) at %d: %s %s" % (i, "lit" if i == lit else "off",
                                            (begin + end) // 2, list(pixel),
                                            "ok" if good else "FAIL"))
        ok = ok and good
        begin = end
    return ok


def main():
    picture, layout = sys.argv[1:3]
    img = np.asarray(Image.open(picture).convert("RGB")).astype(int)
    ok = True
    with open(layout) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "leds":
                x, y, w, h, n = (int(a) for a in words[1:6])
                ok = check_leds(img, x, y, w, h, n, float(words[6])) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
