#!/usr/bin/python3
"""Model of the gadget dialog's picture, written from the written rules of
the gadgets and the shipped colour files, not from the C++ code.

    gadget_screen_model.py SOURCE_DIR PICTURE.png LAYOUT.txt

LAYOUT.txt, written by tests/ui/UI_GadgetScreenTest.cpp, gives the window
rectangle of each gadget ("rect NAME x y w h", rows counted from the top),
the slider's state ("slider VALUE MIN MAX") and, after a drag, the window
column where the pointer let go ("dragged X"). The model checks:
  - every gadget's inside is the background colour of the resources
    (BackgroundColor, else grey50, through data/config/Kelvo.ini) over
    most of its area: a gadget was drawn where the layout put it; the drag
    ladder ("ladder") shows only while a button holds it, so its closed
    rectangle has none of it;
  - the slider's thumb lies where the slider rule puts it: track length
    L = width - 2 * 2, thumb T = int(L * 0.05 + 0.5), travel R = L - T,
    start = int((v - min) / (max - min) * R + 0.5) from x + 2; the thumb's
    first and last columns differ from the fill, the columns two pixels
    outside it are the fill. The picture's own offset of the slider (its
    first lit column on the middle row against x) is measured and printed;
    the thumb is checked relative to it, and it may be at most one pixel.
Prints one line per check; exits 1 when any fails.
"""
import sys

import numpy as np
from PIL import Image


def resource(src, name, fallback):
    try:
        with open(src + "/data/config/resources") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key.strip() == name:
                    return value.strip()
    except OSError:
        pass
    return fallback


def named_colour(src, name):
    with open(src + "/data/config/Kelvo.ini") as f:
        for line in f:
            w = line.split()
            if len(w) == 4 and w[0].lower() == name.lower():
                return tuple(int(c) for c in w[1:])
    raise SystemExit("no colour " + name)


def main():
    src, picture, layout = sys.argv[1:4]
    img = np.asarray(Image.open(picture).convert("RGB")).astype(int)
    rects, slider, dragged = {}, None, None
    with open(layout) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "rect":
                rects[w[1]] = tuple(int(v) for v in w[2:6])
            elif w and w[0] == "slider":
                slider = tuple(float(v) for v in w[1:4])
            elif w and w[0] == "dragged":
                dragged = int(w[1])
    bg = named_colour(src, resource(src, "BackgroundColor", "grey50"))
    bad = 0

    def is_bg(px):
        return all(abs(int(a) - b) <= 1 for a, b in zip(px, bg))

    for name, (x, y, w, h) in sorted(rects.items()):
        inside = img[y + 3:y + h - 3, x + 3:x + w - 3]
        if inside.size == 0:
            print("FAIL", name, "empty rectangle", (x, y, w, h))
            bad += 1
            continue
        share = np.mean(np.all(np.abs(inside - np.array(bg)) <= 1, axis=2))
        ok = share < 0.05 if name == "ladder" else share >= 0.5
        bad += not ok
        print("ok" if ok else "FAIL", name, (x, y, w, h),
              "background share %.2f" % share)

    if slider and "slider" in rects:
        v, lo, hi = slider
        x, y, w, h = rects["slider"]
        L = w - 4
        T = int(L * 0.05 + 0.5)
        R = L - T
        if dragged is not None:
            # The drag ended with the pointer at window column "dragged":
            # the thumb keeps the offset the press gave it, centred on the
            # pressing pointer, so its start is the pointer - 2 - T // 2;
            # the value is that over the travel (one pixel's precision).
            n = min(max(dragged - x - 2 - T // 2, 0), R)
            want = lo + (hi - lo) * n / R
            ok = abs(want - v) <= (hi - lo) / R
            bad += not ok
            print("ok" if ok else "FAIL", "dragged value", v, "model", want)
        start = int((v - lo) / (hi - lo) * R + 0.5)
        x0 = x + 2 + start
        x1 = x0 + T - 1
        row = y + h // 2
        lit = [i for i in range(x - 3, x + 4) if img[row, i].sum() > 0]
        offset = (lit[0] - x) if lit else 99
        ok = abs(offset) <= 1
        bad += not ok
        print("ok" if ok else "FAIL", "slider drawn offset", offset)
        if not ok:
            sys.exit(1)
        x0 += offset
        x1 += offset
        checks = [(x0, False), (x1, False), (x0 - 2, True), (x1 + 2, True)]
        for cx, want_bg in checks:
            got = is_bg(img[row, cx])
            ok = got == want_bg
            bad += not ok
            print("ok" if ok else "FAIL", "slider column", cx,
                  "fill" if want_bg else "thumb edge", tuple(img[row, cx]))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
